/*
 * Finds the per-user data folder, and reads, replaces and lists files on disk with stricter checks
 * than plain file calls make. Four functions exist twice, once on the Windows API and once on
 * POSIX calls, and callers see the same contract from both. A read gives the whole file or an
 * empty block. A save writes a temporary file beside the target and then moves it over the target,
 * so a failure before the move leaves the old file in place. The settings helpers build on the
 * folder lookup and on the strict read.
 */
#include "processor/UserFolder.h"

#include "processor/StateXml.h"
#include "processor/Utf8.h"

#include <atomic>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <shlobj.h>
 #if JUCE_MSVC
  #pragma comment (lib, "shell32.lib")
 #endif
#else
 #include <cerrno>
 #include <cstring>
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace tamborn64
{
namespace
{
constexpr const char* productFolderName = "Tamborn 64";
// After this many name collisions the save fails instead of looping on.
constexpr int temporaryNameAttempts = 16;

// A hidden name in the target's folder that no other save uses: the process, the time and a count in the
// process. A name that exists all the same (a leftover of a process that had the same id) is passed over.
juce::String temporaryPathFor (const juce::File& target)
{
    // Two saves in one process may read the same clock tick; the count still tells them apart, and
    // being atomic it does so across threads.
    static std::atomic<juce::uint32> count { 0 };
   #if JUCE_WINDOWS
    const auto process = (juce::int64) GetCurrentProcessId();
   #else
    const auto process = (juce::int64) getpid();
   #endif
    // The temporary file sits in the target's own folder so that the final move stays on one
    // volume, where it is a rename and not a copy. Process 0x1a2b on its first save gives
    // ".tb64-1a2b-", the ticks in hex, then "-0.tmp".
    return target.getParentDirectory().getFullPathName() + juce::File::getSeparatorString() + ".tb64-"
         + juce::String::toHexString (process) + "-" + juce::String::toHexString (juce::Time::getHighResolutionTicks())
         + "-" + juce::String::toHexString ((juce::int64) count.fetch_add (1)) + ".tmp";
}
} // namespace

juce::File getUserDataFolder()
{
   #if JUCE_WINDOWS
    WCHAR path[MAX_PATH + 1] = {};
    // FALSE: the lookup must not create the folder; saving does that.
    if (SHGetSpecialFolderPathW (nullptr, path, CSIDL_APPDATA, FALSE))
        return juce::File (juce::String (path)).getChildFile (productFolderName);
    // Reached when the shell lookup fails, for example because the folder does not exist yet.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (productFolderName);
   #else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (productFolderName);
   #endif
}

juce::PropertiesFile::Options standaloneSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = productFolderName;
    options.filenameSuffix = ".settings";
    // Only macOS reads this, and the absolute folder name below then takes its place.
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = getUserDataFolder().getFullPathName(); // absolute: used as it is
    return options;
}

juce::File previousStandaloneSettingsFile()
{
   #if JUCE_WINDOWS
    return standaloneSettingsOptions().getDefaultFile(); // the framework already used our folder here
   #else
    // Beside the data folder, not in it: "Tamborn 64.settings" next to "Tamborn 64", where the
    // current options give "Tamborn 64/Tamborn 64.settings".
    return getUserDataFolder().getSiblingFile (juce::String (productFolderName) + ".settings");
   #endif
}

// True only when the file was moved away. False covers three cases: nothing is there, the file
// parses to a PROPERTIES tree, or the move failed.
bool setAsideUnreadableSettingsFile (const juce::File& settingsFile)
{
    if (! settingsFile.exists() && ! settingsFile.isSymbolicLink())
        return false;
    juce::MemoryBlock data;
    // An empty, oversized or non-regular file fails the read, so it is treated like one whose text
    // does not parse.
    if (readRegularFile (settingsFile, data, maximumStateTextBytes)
        && valueTreeFromStateXml (static_cast<const char*> (data.getData()), data.getSize()).hasType ("PROPERTIES"))
        return false;
    // The suffix goes after the whole name, so "a.settings" becomes "a.settings.unreadable".
    return settingsFile.moveFileTo (settingsFile.getSiblingFile (settingsFile.getFileName() + ".unreadable"));
}

#if JUCE_WINDOWS

bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return false;
    const auto attributes = GetFileAttributesW (path.toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Fails on an empty file as well as on one above maxBytes; on each failure dest is left empty.
bool readRegularFile (const juce::File& file, juce::MemoryBlock& dest, size_t maxBytes)
{
    dest.reset();
    if (! isRegularFile (file))
        return false;

    // Full sharing lets the open succeed while another process holds the file for writing, and
    // lets others rename or delete it meanwhile.
    auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;

    bool ok = false;
    LARGE_INTEGER size {};
    // Reserved names such as CON open a device, not a disk file.
    if (GetFileType (handle) == FILE_TYPE_DISK && GetFileSizeEx (handle, &size)
        && size.QuadPart > 0 && (unsigned long long) size.QuadPart <= (unsigned long long) maxBytes)
    {
        // Allocated only after the size has passed the limit, so a huge file costs no memory.
        dest.setSize ((size_t) size.QuadPart);
        DWORD got = 0;
        ok = ReadFile (handle, dest.getData(), (DWORD) dest.getSize(), &got, nullptr) && got == (DWORD) dest.getSize();
    }
    CloseHandle (handle);
    if (! ok)
        dest.reset();
    return ok;
}

bool replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    const auto targetPath = target.getFullPathName();
    // The upper bound keeps the byte count within the DWORD that WriteFile takes.
    if (targetPath.isEmpty() || (data == nullptr && numBytes > 0) || numBytes > (size_t) 0x7fffffff)
        return false;

    juce::String tempPath;
    auto handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < temporaryNameAttempts && handle == INVALID_HANDLE_VALUE; ++attempt)
    {
        tempPath = temporaryPathFor (target);
        // CREATE_NEW refuses an existing name, so no other file is overwritten.
        handle = CreateFileW (tempPath.toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name collision earns another try. A missing folder or denied access fails at
        // once, so the caller must create the folder first.
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    if (handle == INVALID_HANDLE_VALUE)
        return false;

    DWORD written = 0;
    LARGE_INTEGER size {};
    // The flush comes before the move, so the target's name does not point at data still waiting
    // to be written.
    bool ok = WriteFile (handle, data, (DWORD) numBytes, &written, nullptr) && written == (DWORD) numBytes
           && FlushFileBuffers (handle) && GetFileSizeEx (handle, &size) && (size_t) size.QuadPart == numBytes;
    // CloseHandle stands first so that it runs even after a failed write; the unshared handle
    // would also block the move and the delete below.
    ok = CloseHandle (handle) && ok;

    ok = ok && MoveFileExW (tempPath.toWideCharPointer(), targetPath.toWideCharPointer(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (! ok)
        DeleteFileW (tempPath.toWideCharPointer());
    return ok;
}

// Looks in this folder only, ignores case in the suffix, and returns matching directories too.
std::vector<juce::File> findFilesEndingWith (const juce::File& folder, const juce::String& suffix)
{
    // The framework's iterator reads wide names here, which it converts without fault.
    std::vector<juce::File> files;
    for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (item.getFile().getFileName().endsWithIgnoreCase (suffix))
            files.push_back (item.getFile());
    return files;
}

#else

// stat follows symbolic links, so a link to a regular file counts as one.
bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    return path.isNotEmpty() && stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool readRegularFile (const juce::File& file, juce::MemoryBlock& dest, size_t maxBytes)
{
    dest.reset();
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return false;

    // Non-blocking open and fstat on the opened descriptor: a FIFO or device put in place of a file, even
    // between a check and the open, is refused instead of waiting for a writer.
    const int fd = open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;

    bool ok = false;
    struct stat info {};
    if (fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size > 0
        && (unsigned long long) info.st_size <= (unsigned long long) maxBytes)
    {
        const auto expected = (size_t) info.st_size;
        dest.setSize (expected + 1); // one spare byte shows a file that grew since fstat
        size_t got = 0;
        // Success needs a read of 0 bytes exactly at the expected size. With 10 bytes expected the
        // buffer holds 11: a file that grew fills the eleventh and breaks out with ok still false,
        // and one cut to 6 ends with got at 6 and fails too.
        for (;;)
        {
            const auto n = read (fd, static_cast<char*> (dest.getData()) + got, dest.getSize() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                ok = (n == 0 && got == expected);
                break;
            }
            got += (size_t) n;
            if (got > expected)
                break;
        }
        // Drops the spare byte, so the block's size is the file's size.
        if (ok)
            dest.setSize (expected);
    }
    close (fd);
    if (! ok)
        dest.reset();
    return ok;
}

bool replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    const auto targetPath = target.getFullPathName();
    if (targetPath.isEmpty() || (data == nullptr && numBytes > 0))
        return false;

    juce::String tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < temporaryNameAttempts && fd < 0; ++attempt)
    {
        tempPath = temporaryPathFor (target);
        // O_EXCL makes the open fail on an existing name, even a symbolic link, and the umask
        // narrows the 0666 mode.
        fd = open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const auto* temp = tempPath.toRawUTF8();

    bool ok = true;
    size_t done = 0;
    // write may accept only part of the data, so each round continues from the bytes done so far;
    // zero bytes skip the loop and leave an empty file.
    while (ok && done < numBytes)
    {
        const auto n = write (fd, static_cast<const char*> (data) + done, numBytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += (size_t) n;
    }

    struct stat info {};
    // Synced before the rename, so that a crash cannot leave the target's name on incomplete data.
    ok = ok && fsync (fd) == 0 && fstat (fd, &info) == 0 && (size_t) info.st_size == numBytes;
    // close stands first so that the descriptor is released even when an earlier step failed.
    ok = (close (fd) == 0) && ok;

    // rename replaces the target in one step: a reader sees the old file or the new one, never neither.
    ok = ok && rename (temp, targetPath.toRawUTF8()) == 0;
    if (! ok)
    {
        unlink (temp);
        return false;
    }

    // The new file is already in place here, so failing to open or sync the folder does not change
    // the result.
    const int dirFd = open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        fsync (dirFd); // makes the rename itself durable; the file is complete either way
        close (dirFd);
    }
    return true;
}

// A folder that cannot be opened gives an empty list, and an entry whose name utf8::toString
// rejects is left out.
std::vector<juce::File> findFilesEndingWith (const juce::File& folder, const juce::String& suffix)
{
    std::vector<juce::File> files;
    const auto folderPath = folder.getFullPathName();
    auto* dir = folderPath.isNotEmpty() ? opendir (folderPath.toRawUTF8()) : nullptr;
    if (dir == nullptr)
        return files;
    while (const auto* entry = readdir (dir))
    {
        juce::String name;
        if (utf8::toString (entry->d_name, std::strlen (entry->d_name), name) && name != "." && name != ".."
            && name.endsWithIgnoreCase (suffix))
            files.emplace_back (folderPath + "/" + name);
    }
    closedir (dir);
    return files;
}

#endif
} // namespace tamborn64
