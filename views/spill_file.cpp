// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/spill_file.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace views {

namespace {

const QString kStem = QStringLiteral("ondivar-spill-");

std::size_t page_size() noexcept {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

// Rounds up to a multiple of the page size, with zero bytes still giving one page: with 4096-byte
// pages, 5000 becomes (5000 + 4095) / 4096 = 2 pages, 8192 bytes. SpillFile::write() relies on
// this, since mmap takes only page-aligned file offsets.
std::size_t whole_pages(std::size_t bytes) noexcept {
    const std::size_t page = page_size();
    return (std::max<std::size_t>(bytes, 1) + page - 1) / page * page;
}

// Writes all of data at offset, however the system splits it.
bool write_all(int fd, const char* data, std::size_t bytes, off_t offset) noexcept {
    while (bytes > 0) {
        const ssize_t done = pwrite(fd, data, bytes, offset);
        // A signal that interrupts the call before anything is written is no failure: the same
        // range is tried again.
        if (done < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, as retrying without progress could loop forever.
        if (done <= 0) return false;
        data += done;
        bytes -= static_cast<std::size_t>(done);
        offset += done;
    }
    return true;
}

}  // namespace

SpillMapping::~SpillMapping() { munmap(const_cast<void*>(data_), bytes_); }

SpillFile::SpillFile(QString folder, std::size_t slot_bytes) noexcept
    : folder_(std::move(folder)), slot_bytes_(whole_pages(slot_bytes)) {}

SpillFile::~SpillFile() {
    if (fd_ >= 0) close(fd_);
}

QString SpillFile::default_folder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!folder.isEmpty()) QDir().mkpath(folder);
    return folder;
}

bool SpillFile::open() noexcept {
    if (fd_ >= 0) return true;
    if (failed_) return false;
    // Set before the attempt, so that each early return below leaves it set and later writes fail
    // at once instead of trying the folder again.
    failed_ = true;  // until it is open
    const QString folder = folder_.isEmpty() ? default_folder() : folder_;
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    const QByteArray where = QFile::encodeName(folder);
#ifdef O_TMPFILE
    fd_ = ::open(where.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    // Reached both where O_TMPFILE is not defined and where the open with it failed, as fd_ is
    // then still -1.
    if (fd_ < 0) {
        // No nameless files here: a named one, locked, then unlinked.
        QByteArray name = QFile::encodeName(QDir(folder).filePath(kStem + QStringLiteral("XXXXXX")));
        // mkostemp replaces the XXXXXX in name itself, so name holds the real path for the unlink
        // calls below.
        fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) return false;
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0 || unlink(name.constData()) != 0) {
            unlink(name.constData());
            close(fd_);
            fd_ = -1;
            return false;
        }
    }
    failed_ = false;
    return true;
}

std::shared_ptr<const SpillMapping> SpillFile::write(std::size_t slot, const void* data, std::size_t bytes) noexcept {
    if (bytes > slot_bytes_ || !open()) return nullptr;
    // Slots lie end to end: with slots of 8192 bytes, slot 3 starts at 24576.
    const off_t offset = static_cast<off_t>(slot) * static_cast<off_t>(slot_bytes_);
    // Reserved first, so that a full disk fails here and not at a later
    // write-back of the mapped pages.
    if (posix_fallocate(fd_, offset, static_cast<off_t>(slot_bytes_)) != 0) return nullptr;
    if (!write_all(fd_, static_cast<const char*>(data), bytes, offset)) return nullptr;
    void* mapped = mmap(nullptr, slot_bytes_, PROT_READ, MAP_SHARED, fd_, offset);
    if (mapped == MAP_FAILED) return nullptr;
    // The highest end so far: writing a lower slot again leaves it unchanged.
    disk_bytes_ = std::max<std::uint64_t>(disk_bytes_, static_cast<std::uint64_t>(offset) + slot_bytes_);
    // make_shared can throw for want of memory. Nothing owns the mapping yet, so it is unmapped by
    // hand, and the exception must not leave a noexcept function.
    try {
        return std::make_shared<const SpillMapping>(mapped, slot_bytes_, slot);
    } catch (...) {
        munmap(mapped, slot_bytes_);
        return nullptr;
    }
}

int remove_stale_spill_files(const QString& folder_in) {
    // The folder is looked up without default_folder(), which would create it just to find it
    // empty.
    const QString folder = folder_in.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                               : folder_in;
    if (folder.isEmpty()) return 0;
    int removed = 0;
    const QStringList names = QDir(folder).entryList({kStem + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        // A program that is still running holds its file locked.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(path.constData()) == 0) ++removed;
        // Closing also drops the lock, so it comes after the unlink.
        close(fd);
    }
    return removed;
}

}  // namespace views
