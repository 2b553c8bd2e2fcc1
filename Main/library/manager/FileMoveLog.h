#pragma once

// The media files the library moved (renamed) since its table was last written, kept in a small
// file of the database folder ("FileMoves.log") so that the records follow their files at the next
// start when the program ends before the table is saved. A move is written down, flushed, before
// its file moves; a move that fails is taken off again; once a saved table holds the moves, they
// are forgotten. Each entry: the byte 'M', then the old and the new path, each as a u32
// little-endian length and its bytes; the file is written whole and renamed into place, and a
// damaged entry ends what is read of it. Thread-safe.

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CFileMoveLog
{
public:
    using SMove = std::pair<std::string, std::string>; // old path, new path

    // The log of the file at the path: what it holds is read (Entries), nothing is written.
    void Open(const std::string& path);
    // Writes the move down and flushes it: false when it could not be written (the file must then
    // not be moved, or the move would be lost with the next kill).
    bool Append(const std::string& from, const std::string& to);
    // The last move did not happen: it goes from the log.
    void DropLast();
    // The moves of the log, oldest first.
    std::vector<SMove> Entries() const;
    std::size_t Count() const;
    // A saved table holds the first `count` moves: they go (the file with them when none is left).
    void Forget(std::size_t count);

private:
    // The file holds exactly m_moves afterwards (none: no file). Under m_mutex.
    void Rewrite();

    mutable std::mutex m_mutex;
    std::string m_path;
    std::vector<SMove> m_moves;
};
