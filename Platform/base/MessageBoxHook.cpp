#include "Platform/base/MessageBoxHook.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<MessageBoxHook> g_hook{nullptr};

} // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    return g_hook.exchange(hook);
}

int MessageBoxA(void* owner, const char* text, const char* caption, UINT type)
{
    if (MessageBoxHook hook = g_hook.load())
        return hook(owner, text, caption, type);
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "Error", text ? text : "");
    return IDOK;
}
