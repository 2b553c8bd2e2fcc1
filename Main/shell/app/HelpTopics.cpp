/*
 * Routes topic numbers through one swappable function pointer.
 */
#include "Main/shell/app/HelpTopics.h"

namespace {

HelpTopicHandler g_handler = nullptr;

} // namespace

HelpTopicHandler SetHelpTopicHandler(HelpTopicHandler handler)
{
    const HelpTopicHandler before = g_handler;
    g_handler = handler;
    // Handing it back later restores the earlier handler.
    return before;
}

void ShowHelpTopic(int topic)
{
    if (g_handler)
        g_handler(topic);
}
