#include "StoppableObserver.h"

#include "OperationGate.h"

void StoppableObserver::pumpEvents()
{
    shown_.pumpEvents();
    gate_.checkStop();
}
