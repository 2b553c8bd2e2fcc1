#pragma once

// The exceptions the system raises for failed set-up, missing or bad files, decoding and display
// failures. Each carries its message text, formatted by its constructor, and can show it in a
// message box; the code that catches one decides whether to show it or to turn it into a return
// code. Thrown and caught by value or by reference to EMyError. Never let one cross a C library's
// frames or a shared library's exported functions.

#include <cstdint>

class EMyError
{
public:
    EMyError() = default;
    EMyError(const EMyError& other);
    EMyError& operator=(const EMyError& other);
    virtual ~EMyError();

    // printf-style into the text: at most 1023 characters are kept. A later call replaces the
    // text. When the text block cannot be allocated the exception stays without text.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Shows the text in an error message box over the owner window with the caption; does
    // nothing when there is no text or it is empty.
    virtual void Show(void* owner, const char* caption) const;

    // The message, or null when none was formatted.
    const char* Text() const { return text; }

protected:
    char* text = nullptr;
};

class EMyOpenFileError : public EMyError
{
public:
    explicit EMyOpenFileError(const char* path);
};

class EMyFileFormatError : public EMyError
{
public:
    EMyFileFormatError();
};

class EMyFileEnd : public EMyError
{
public:
    EMyFileEnd();
};

class EMyDDrawError : public EMyError
{
public:
    EMyDDrawError();
};

class EMyDDrawBusyError : public EMyDDrawError
{
public:
    EMyDDrawBusyError();
};

class EMyNULLPointerError : public EMyError
{
public:
    EMyNULLPointerError();
};

class EMyInternalError : public EMyError
{
public:
    EMyInternalError();
};

class EMyUIError : public EMyError
{
public:
    EMyUIError();
};

// code: set by the thrower; the media library uses 1 (database rolled back) and 2 (reset).
class EMyUserDataError : public EMyError
{
public:
    EMyUserDataError();

    std::int32_t code = 0;
};
