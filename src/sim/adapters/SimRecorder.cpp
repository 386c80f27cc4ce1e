#include "SimRecorder.h"

void SimRecorder::clear()
{
    accesses_.clear();
    events_.clear();
}
