#include "OperationGate.h"

#include "Interruption.h"

#include <utility>

OperationGate::OperationGate(std::function<void(bool running)> runningChanged)
    : runningChanged_(std::move(runningChanged))
{
}

void OperationGate::requestStop()
{
    stopRequested_ = running();
}

void OperationGate::checkStop() const
{
    if (stopRequested_)
        throw Interruption::Interrupted();
}

OperationGate::Scope::Scope(OperationGate &gate) : gate_(gate)
{
    if (gate_.depth_++ == 0)
        gate_.runningChanged_(true);
}

OperationGate::Scope::~Scope()
{
    if (--gate_.depth_ > 0)
        return;
    gate_.stopRequested_ = false;
    gate_.runningChanged_(false);
}
