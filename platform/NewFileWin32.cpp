// GetFinalPathNameByHandleW came with Vista.
#if ! defined (_WIN32_WINNT) || _WIN32_WINNT < 0x0600
 #undef _WIN32_WINNT
 // At 0x0600, windows.h declares GetFinalPathNameByHandleW, which finalPath uses.
 #define _WIN32_WINNT 0x0600
#endif

#include "NewFile.h"

#include <iterator>
#include <windows.h>

namespace
{
    juce::Result systemFailure (DWORD error)
    {
        wchar_t* text = nullptr;
        // With ALLOCATE_BUFFER the system allocates text, which LocalFree releases. trim drops the
        // trailing line break the message carries.
        FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                        nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
        auto reason = text != nullptr ? juce::String (text).trim() : juce::String();
        LocalFree (text);

        // When the system has no text, the number is given instead, e.g. "system error 87".
        if (reason.isEmpty())
            reason = "system error " + juce::String ((juce::int64) error);

        return juce::Result::fail (reason);
    }

    // handle is kept as an integer. The default -1, read as a HANDLE, equals INVALID_HANDLE_VALUE,
    // so it means no file.
    HANDLE toHandle (juce::pointer_sized_int h) { return reinterpret_cast<HANDLE> (h); }

    // The path a handle leads to, links resolved.
    juce::String finalPath (HANDLE h)
    {
        // 32768 wide characters hold the longest extended-length path. A result of 0 is a failure,
        // and a result at or above the buffer size is the size it would need; both give an empty
        // string.
        wchar_t buffer[32768];
        const auto length = GetFinalPathNameByHandleW (h, buffer, (DWORD) std::size (buffer), FILE_NAME_NORMALIZED);

        if (length == 0 || length >= std::size (buffer))
            return {};

        auto path = juce::String (buffer, (size_t) length);
        // The extended-length prefix is removed: \\?\C:\dir becomes C:\dir, and
        // \\?\UNC\server\share becomes \\server\share.
        return path.startsWith ("\\\\?\\UNC\\") ? "\\\\" + path.substring (8)
             : path.startsWith ("\\\\?\\")      ? path.substring (4)
                                                 : path;
    }
}

platform::NewFile::~NewFile()
{
    if (toHandle (handle) != INVALID_HANDLE_VALUE)
        CloseHandle (toHandle (handle));
}

// CREATE_NEW fails on any existing name, a link's too; the reparse-point
// flag keeps the open from following one.
juce::Result platform::NewFile::create (const juce::File& file, bool /*executable*/)
{
    // A second create on an open NewFile fails instead of losing the first handle.
    if (toHandle (handle) != INVALID_HANDLE_VALUE)
        return juce::Result::fail ("already open");

    // Share mode 0 keeps other opens out while the handle is held. The executable flag has no use
    // here.
    const auto h = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (h == INVALID_HANDLE_VALUE)
        return systemFailure (GetLastError());

    handle = reinterpret_cast<juce::pointer_sized_int> (h);
    return juce::Result::ok();
}

juce::Result platform::NewFile::write (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        // WriteFile takes a 32-bit count, so each call is capped at 1 << 30 bytes; 3 GiB takes at
        // least three calls.
        const auto step = (DWORD) juce::jmin (numBytes, (size_t) 1 << 30);
        DWORD written = 0;

        if (! WriteFile (toHandle (handle), bytes, step, &written, nullptr))
            return systemFailure (GetLastError());

        // A call that succeeds but writes nothing would loop forever, so it is reported as a write
        // fault.
        if (written == 0)
            return systemFailure (ERROR_WRITE_FAULT);

        bytes += written;
        numBytes -= written;
    }

    return juce::Result::ok();
}

juce::Result platform::NewFile::setModificationTime (juce::Time time)
{
    // 100 ns steps since 1601.
    const auto ticks = (ULONGLONG) (time.toMilliseconds() + 11644473600000LL) * 10000ULL;
    // Example: 0 ms, the Unix epoch, plus 11644473600000 ms since 1601, times 10000, gives
    // 116444736000000000 ticks, split into the two 32-bit halves below.
    FILETIME ft;
    ft.dwLowDateTime = (DWORD) ticks;
    ft.dwHighDateTime = (DWORD) (ticks >> 32);

    // A null creation time is left as it is; the access and write times both get ft.
    return SetFileTime (toHandle (handle), nullptr, &ft, &ft) ? juce::Result::ok() : systemFailure (GetLastError());
}

juce::Result platform::NewFile::close()
{
    const auto h = toHandle (handle);
    // Cleared first, so the destructor never closes this handle again, whatever happens below.
    handle = reinterpret_cast<juce::pointer_sized_int> (INVALID_HANDLE_VALUE);

    // The flush makes a late write failure show here. The error is read before CloseHandle can
    // replace it, and the handle is closed either way.
    if (! FlushFileBuffers (h))
    {
        const auto error = GetLastError();
        CloseHandle (h);
        return systemFailure (error);
    }

    return CloseHandle (h) ? juce::Result::ok() : systemFailure (GetLastError());
}

juce::Result platform::makeRealFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (CreateDirectoryW (path.toWideCharPointer(), nullptr))
        return juce::Result::ok();

    const auto error = GetLastError();

    if (error == ERROR_ALREADY_EXISTS)
    {
        // On a link or junction these are the attributes of the entry itself, whose reparse-point
        // flag rules it out as a real folder.
        const auto attributes = GetFileAttributesW (path.toWideCharPointer());

        if (attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
            && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return juce::Result::ok();

        return juce::Result::fail ("not a folder");
    }

    return systemFailure (error);
}

platform::NewFolder platform::makeNewFolder (const juce::File& folder)
{
    if (CreateDirectoryW (folder.getFullPathName().toWideCharPointer(), nullptr))
        return NewFolder::made;

    const auto error = GetLastError();
    // Both existing-name codes count as nameTaken. Anything else, such as a missing parent, is
    // failed.
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? NewFolder::nameTaken : NewFolder::failed;
}

juce::String platform::resolvedPath (const juce::File& file)
{
    // Access 0 only queries, and the wide share mode opens entries others hold.
    // FILE_FLAG_BACKUP_SEMANTICS allows a folder. Without the reparse flag the open follows links,
    // so finalPath reports the target.
    const auto h = CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);

    if (h == INVALID_HANDLE_VALUE)
        return {};

    const auto path = finalPath (h);
    CloseHandle (h);
    return path;
}

bool platform::isPlainFile (const juce::File& file)
{
    const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());

    // A folder, a reparse point (link or junction) or a device is excluded; any other existing
    // entry counts as plain.
    return attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}
