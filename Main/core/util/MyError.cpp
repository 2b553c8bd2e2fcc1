#include "Main/core/util/MyError.h"

#include "Platform/base/MessageBoxHook.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kTextBlock = 1024;

char* Duplicate(const char* text)
{
    if (!text)
        return nullptr;
    // Every text block has the full size, so Format can always reuse it.
    char* copy = static_cast<char*>(std::malloc(kTextBlock));
    if (copy) {
        std::strncpy(copy, text, kTextBlock - 1);
        copy[kTextBlock - 1] = '\0';
    }
    return copy;
}

} // namespace

EMyError::EMyError(const EMyError& other) : text(Duplicate(other.text))
{
}

EMyError& EMyError::operator=(const EMyError& other)
{
    if (this != &other) {
        char* copy = Duplicate(other.text);
        std::free(text);
        text = copy;
    }
    return *this;
}

EMyError::~EMyError()
{
    std::free(text);
}

void EMyError::Format(const char* format, ...)
{
    if (!text) {
        text = static_cast<char*>(std::malloc(kTextBlock));
        if (!text)
            return;
        text[0] = '\0';
    }
    if (!format) {
        text[0] = '\0';
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, kTextBlock, format, args);
    va_end(args);
    text[kTextBlock - 1] = '\0';
}

void EMyError::Show(void* owner, const char* caption) const
{
    if (text && *text)
        MessageBoxA(owner, text, caption, MB_SETFOREGROUND | MB_ICONERROR);
}

EMyOpenFileError::EMyOpenFileError(const char* path)
{
    Format("can not open the file :  %s", path ? path : "");
}

EMyFileFormatError::EMyFileFormatError()
{
    Format("file format error");
}

EMyFileEnd::EMyFileEnd()
{
    Format("file end");
}

EMyDDrawError::EMyDDrawError()
{
    Format("directdraw error");
}

EMyDDrawBusyError::EMyDDrawBusyError()
{
    Format("directdraw busy error");
}

EMyNULLPointerError::EMyNULLPointerError()
{
    Format("null pointer error");
}

EMyInternalError::EMyInternalError()
{
    Format("internal error");
}

EMyUIError::EMyUIError()
{
    Format("UI Component error");
}

EMyUserDataError::EMyUserDataError()
{
    Format("User data error");
}
