// SPDX-License-Identifier: GPL-3.0-or-later
// Where a sample history keeps what outgrows its memory: one temporary file
// in the user's cache folder (QStandardPaths::CacheLocation), written in
// slots of a fixed size and read back through read-only mappings of each
// slot, so that a spilled sample is read exactly as one held in memory.
//
// The file is made with O_TMPFILE where the file system allows it, so that
// it never has a name and disappears with the last descriptor, at exit or
// at a crash alike. Elsewhere it is made under a name of its own
// ("ondivar-spill-XXXXXX"), locked (flock) and unlinked at once;
// remove_stale_spill_files() removes what a crash between the two left
// behind, and never a file another running program holds locked.
//
// Every failure (no folder, a full disk, a mapping refused) is reported by a
// false return or a null mapping, never by an exception: the history then
// caps itself.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace views {

// One slot of the file mapped read-only, unmapped when the last holder lets
// go; it stays readable after the file is closed. The history never writes a
// slot again while a mapping of it is held.
class SpillMapping {
public:
    SpillMapping(const void* data, std::size_t bytes, std::size_t slot) noexcept
        : data_(data), bytes_(bytes), slot_(slot) {}
    ~SpillMapping();
    SpillMapping(const SpillMapping&) = delete;
    SpillMapping& operator=(const SpillMapping&) = delete;

    const void* data() const noexcept { return data_; }
    std::size_t slot() const noexcept { return slot_; }

private:
    const void* data_;
    std::size_t bytes_;
    std::size_t slot_;
};

class SpillFile {
public:
    // The file in folder (the cache folder when empty), slot_bytes a slot,
    // rounded up to whole pages. Nothing is made until the first write.
    SpillFile(QString folder, std::size_t slot_bytes) noexcept;
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    std::size_t slot_bytes() const noexcept { return slot_bytes_; }

    // Writes bytes (at most slot_bytes()) into slot, reserving its blocks on
    // the disk first, and maps it back; null when any of it fails.
    std::shared_ptr<const SpillMapping> write(std::size_t slot, const void* data, std::size_t bytes) noexcept;

    // The bytes the file takes on the disk: its highest slot written, whole.
    std::uint64_t disk_bytes() const noexcept { return disk_bytes_; }

    // The folder spill files go to by default (made if missing).
    static QString default_folder();

private:
    bool open() noexcept;

    QString folder_;
    std::size_t slot_bytes_;
    int fd_ = -1;
    bool failed_ = false;
    std::uint64_t disk_bytes_ = 0;
};

// Removes the spill files a program that crashed left in folder (the cache
// folder when empty): those of our name that no running program holds
// locked. Returns how many went.
int remove_stale_spill_files(const QString& folder = QString());

}  // namespace views
