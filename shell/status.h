// The outcome word statusCode, every value the program puts in it, and the
// entries of the message file.  Each value and each entry is named here
// once: code that sets a status or shows a message uses these names.  How
// a message is shown is shell/messages'.
//
// A failure status is the index of the message file's entry that tells it
// (the statuses from 21 on have none), so the entries below the settings
// come in the same order as the statuses:
//   ENTRY STATUS  MEANING
//       0      0  the file to open as a container cannot be found
//       1      1  the file is not a container
//       2      2  no container is open
//       3      3  a file cannot be made or written; a value is read short
//       4      4  no such record
//       5      5  a read failed, a head is damaged, a password is wrong
//       6      6  no such entry
//       7      7  the name to create exists already
//       8      -  the question before a record is overwritten
//       9      9  an invalid name, or an entry the record layer cannot hold
//      10     10  the new key or name is in use
//      11     11  no record number after the last backslash
//      12      -  setting: the pattern file and its number of entries
//      13      -  setting: extra directories of the search path
//       -     21  a record address without a backslash that is no number
//       -     22  a question that got no answer
//       -     23  a typed value longer than a value holds
//       -     24  more value words than the record holds values
//       -     25  a record key beyond the 32 bits of a key
#pragma once

#include <cstddef>
#include <cstdint>

namespace tv {

// ---- The message file's entries ----

inline constexpr std::size_t MSG_FILE_NOT_FOUND = 0;  // one text: the name
inline constexpr std::size_t MSG_NOT_CONTAINER = 1;   // one text: the name
inline constexpr std::size_t MSG_NO_CONTAINER = 2;
// A file cannot be created or written, or a stored value was read short.
inline constexpr std::size_t MSG_FILE_FAILED = 3;
inline constexpr std::size_t MSG_NO_RECORD = 4;  // one 32-bit number: the key
// A read failed, a head or node is damaged, or a password is wrong.
inline constexpr std::size_t MSG_UNREADABLE = 5;
inline constexpr std::size_t MSG_NO_ENTRY = 6;
inline constexpr std::size_t MSG_EXISTS = 7;
inline constexpr std::size_t MSG_OVERWRITE = 8;  // question, one 32-bit number: the key
inline constexpr std::size_t MSG_BAD_NAME = 9;
inline constexpr std::size_t MSG_TAKEN = 10;
inline constexpr std::size_t MSG_NO_RECORD_NUMBER = 11;
inline constexpr std::size_t MSG_PATTERN_FILE = 12;  // "<pattern file> <entries>"
inline constexpr std::size_t MSG_EXTRA_DIRS = 13;    // directories, ',' or ';' between
// Entries of the message file.
inline constexpr std::size_t kMessageCount = 14;

// ---- Status values ----

// The outcome of the last operation: kStatusOk, or a small failure value.
using StatusCode = std::int16_t;
inline constexpr StatusCode kStatusOk = 32767;
// The one test for success.
constexpr bool succeeded(int code) { return code > 32765; }
// What the dispatcher puts in statusCode while a command runs, to tell a
// command that reported nothing from one that reported success.  It counts
// as success, and never outlives the command.
inline constexpr StatusCode kStatusUntouched = 32766;
static_assert(succeeded(kStatusUntouched));

// The failure status that the message entry tells.
constexpr StatusCode statusOf(std::size_t message) { return static_cast<StatusCode>(message); }

// The container open: no file of the name (with .zoz or .voz either).
inline constexpr StatusCode kStatusFileNotFound = statusOf(MSG_FILE_NOT_FOUND);
// The container open: a file whose head is no container's.
inline constexpr StatusCode kStatusNotContainer = statusOf(MSG_NOT_CONTAINER);
// An operation that needs a container without one.
inline constexpr StatusCode kStatusNoContainer = statusOf(MSG_NO_CONTAINER);
// A file that cannot be made or written: the export's output file, a new
// container not made, a container whose write failed or that is open for
// reading only, a rebuild's work file; a value file that cannot be read.
inline constexpr StatusCode kStatusFileFailed = statusOf(MSG_FILE_FAILED);
// No live record of the key, or no record where one was looked for.
inline constexpr StatusCode kStatusNoRecord = statusOf(MSG_NO_RECORD);
// A read failed or found damage (a head, a node geometry, a chain), the
// container is another program's, a password was wrong or cancelled, or a
// new password and its repetition differ.
inline constexpr StatusCode kStatusUnreadable = statusOf(MSG_UNREADABLE);
// A path component that was not found, or ".." above the root.
inline constexpr StatusCode kStatusNoEntry = statusOf(MSG_NO_ENTRY);
// The name to be created exists already.
inline constexpr StatusCode kStatusExists = statusOf(MSG_EXISTS);
// An invalid name, or an entry geometry the record layer cannot hold.
inline constexpr StatusCode kStatusBadName = statusOf(MSG_BAD_NAME);
// The new key of a re-key, or the new name of a rename or move, is in use.
inline constexpr StatusCode kStatusTaken = statusOf(MSG_TAKEN);
// A record address "path\key" whose key is no number.
inline constexpr StatusCode kStatusNoRecordNumber = statusOf(MSG_NO_RECORD_NUMBER);
// A record address without a backslash that is no number, or a number
// argument that is none (a calculator expression that gives no value
// included).  The message file has no entry 21: MSG_NO_RECORD_NUMBER
// stands for it where a message is shown.
inline constexpr StatusCode kStatusNotANumber = 21;
static_assert(kStatusNotANumber >= static_cast<StatusCode>(kMessageCount));
// A question that got no answer: the line that came instead was no answer,
// or the input ended.  No message file entry tells it; the question's
// refusal has been shown.
inline constexpr StatusCode kStatusUnanswered = 22;
static_assert(kStatusUnanswered >= static_cast<StatusCode>(kMessageCount));
// A typed value longer than a value can hold: nothing was stored.  No
// message file entry tells it; the command has said why.
inline constexpr StatusCode kStatusTooLong = 23;
static_assert(kStatusTooLong >= static_cast<StatusCode>(kMessageCount));
// More value words than the record holds values: the record was stored
// with those that fit and the command says which were not.  No message
// file entry: the command's own text tells it.
inline constexpr StatusCode kStatusTooManyValues = 24;
static_assert(kStatusTooManyValues >= static_cast<StatusCode>(kMessageCount));
// A record key beyond the 32 bits of a key: nothing was done.  No message
// file entry: the command says what keys can be.
inline constexpr StatusCode kStatusKeyRange = 25;
static_assert(kStatusKeyRange >= static_cast<StatusCode>(kMessageCount));

extern StatusCode statusCode;

}  // namespace tv
