#include "Main/ui/dialogs/LongOperation.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<CLongOperation*>& Operations()
{
    static std::vector<CLongOperation*> running;
    return running;
}

} // namespace

CLongOperation::CLongOperation(std::function<void()> stop)
    : m_stop(std::move(stop))
{
    Operations().push_back(this);
}

CLongOperation::~CLongOperation()
{
    auto& running = Operations();
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
}

bool CLongOperation::Running() { return !Operations().empty(); }

void CLongOperation::StopAll()
{
    // The stops are taken first: one may handle messages that begin or end other operations.
    std::vector<std::function<void()>> stops;
    for (const CLongOperation* operation : Operations())
        if (operation->m_stop)
            stops.push_back(operation->m_stop);
    for (const auto& stop : stops)
        stop();
}
