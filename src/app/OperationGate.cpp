#include "OperationGate.h"

#include <utility>

OperationGate::OperationGate(std::function<void(bool running)> runningChanged)
    : runningChanged_(std::move(runningChanged))
{
}

OperationGate::Scope::Scope(OperationGate &gate) : gate_(gate)
{
    if (gate_.depth_++ == 0)
        gate_.runningChanged_(true);
}

OperationGate::Scope::~Scope()
{
    if (--gate_.depth_ == 0)
        gate_.runningChanged_(false);
}
