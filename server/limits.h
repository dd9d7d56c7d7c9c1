#pragma once

// Every limit of the server in one place: what one connection, one address, one account, one
// request and one live message may take. The defaults are meant for production; the command
// line changes some of them and the tests make them small.

#include <QHostAddress>
#include <QList>
#include <QtGlobal>

#include <algorithm>

namespace tav::server {

// A try budget: `burst` tries at once, refilled at `perMinute` tries a minute.
struct RateLimit
{
    int burst = 30;
    double perMinute = 30;
};

// What a JSON text from a client may hold. A text is checked against its limits in one linear
// pass before any document is built of it, so that no input costs more than its length.
struct JsonLimits
{
    int depth = 8; // arrays and objects inside each other
    qint64 keysPerObject = 64;
    qint64 elementsPerArray = 256;
    qint64 values = 4096; // every value, containers included
    qint64 textBytes = 4096; // one text or key, in UTF-8 bytes
};

// Account, space, join, feedback and usage bodies.
inline constexpr JsonLimits kSmallBodyJson {8, 128, 256, 4096, 64LL * 1024};
// Picture uploads: a few keys, one long base64 text.
inline constexpr JsonLimits kPictureJson {2, 16, 16, 64, 16LL * 1024 * 1024};
// Pushes: records with their lists (columns, checklists, comments, connections) inside the
// collections; a text may be a long description or a pen stroke.
inline constexpr JsonLimits kPushJson {16, 256, 10'000, 1'000'000, 2LL * 1024 * 1024};
// The first message of a live connection, "hello" with its token.
inline constexpr JsonLimits kHelloJson {1, 8, 0, 16, 512};
// Live messages after "hello": presence with its selected items (an entry holds at most 8 KiB of
// them), "watch" with up to 256 spaces, pointers, previews.
inline constexpr JsonLimits kLiveJson {4, 32, 256, 1024, 1024};

// One HTTP connection and the connections of the server together.
struct GuardLimits
{
    // Head and body of one request: the largest route takes 14 MiB (a space image of 10 MiB,
    // in base64). A push is refused from its head above maxPushBodyBytes (the server sets it to
    // SyncLimits::maxPushBytes).
    qint64 maxRequestBytes = qint64 {14} * 1024 * 1024;
    qint64 maxPushBodyBytes = qint64 {8} * 1024 * 1024;
    qint64 maxHeadBytes = qint64 {16} * 1024; // request line and headers
    int maxHeaderFields = 64;
    int headTimeoutMs = 10'000; // from the first byte of a request to the end of its head
    int idleTimeoutMs = 60'000; // a connection without traffic is closed
    // A body must arrive at least this fast, measured over each window of bodyGraceMs.
    qint64 minBodyBytesPerSecond = qint64 {16} * 1024;
    int bodyGraceMs = 5'000;
    // A larger body is read only when the head's Authorization names a valid token.
    qint64 smallBodyBytes = qint64 {64} * 1024;
    // Bodies being received, all connections together; taken as the bytes arrive.
    qint64 bodyBudgetBytes = qint64 {96} * 1024 * 1024;
    // The share of that budget the bodies of one client address may hold together: the largest
    // request and a push beside it. The command line never makes either budget smaller than
    // maxRequestBytes, so that every body the limits allow fits (budgetsFitLargestRequest).
    qint64 bodyBudgetPerAddressBytes = qint64 {24} * 1024 * 1024;
    int maxConnections = 10'000;
    int maxConnectionsPerAddress = 256;
    // Answers of one connection that wait or are not yet read by the client: past either, the
    // server reads no further request of that connection until the client has read.
    int maxQueuedAnswers = 32;
    qint64 maxQueuedAnswerBytes = qint64 {1024} * 1024;
    // Proxies whose X-Forwarded-For names the client; their own connections count only
    // towards maxConnections.
    QList<QHostAddress> trustedProxies;

    // The body budgets raised where needed so that a body of maxRequestBytes fits both.
    void budgetsFitLargestRequest()
    {
        bodyBudgetBytes = std::max(bodyBudgetBytes, maxRequestBytes);
        bodyBudgetPerAddressBytes
            = std::clamp(bodyBudgetPerAddressBytes, maxRequestBytes, bodyBudgetBytes);
    }
};

// The sync endpoints.
struct SyncLimits
{
    qint64 maxJsonBytes = qint64 {64} * 1024; // accounts, spaces, join, feedback, usage
    // One push. The application sends its changes in batches of at most 2,000 records and 4 MiB;
    // a push is read, checked and written on the database threads.
    qint64 maxPushBytes = qint64 {8} * 1024 * 1024;
    qint64 maxPushRecords = 5'000; // upserts and deletes of one push
    qint64 maxImageBytes = qint64 {10} * 1024 * 1024; // one space image, decoded
    qint64 maxAvatarBytes = qint64 {5} * 1024 * 1024; // one profile picture, decoded
    int watchTimeoutMs = 30'000; // a long poll answers empty after this
    RateLimit authPerAddress {30, 30}; // sign-ins and registrations per client address
    RateLimit joinPerAddress {20, 10}; // invite codes tried per client address
    RateLimit joinPerAccount {10, 5}; // invite codes tried per account
    RateLimit feedbackPerAddress {10, 10.0 / 60}; // ten at once, then ten an hour
    RateLimit feedbackPerAccount {5, 5.0 / 60};
    RateLimit usagePerAddress {60, 1}; // the application uploads a few times an hour
    // What feedback and usage counts of one client address may add to the database per day.
    qint64 feedbackBytesPerAddressDay = qint64 {512} * 1024;
    qint64 usageBytesPerAddressDay = qint64 {256} * 1024;
    // Wrong passwords: per account and client address, this many within the window, then 429
    // for that address. Past the same number from all addresses together, the account's
    // sign-ins are spaced loginSpacingMs apart for addresses that have not signed in to it
    // before; one that would wait longer than loginWaitMs is answered 429.
    int loginFailuresPerAddress = 10;
    int loginFailuresPerAccount = 10;
    qint64 loginFailureWindowMs = qint64 {15} * 60 * 1000;
    int loginSpacingMs = 1000;
    int loginWaitMs = 10'000;
};

// Password hashing and the database workers.
struct WorkerLimits
{
    // Password hashing: threads (0: a quarter of the processor cores, at least one) and the most
    // hashes running or waiting. A part of the places is kept for client addresses that signed
    // in (or used a valid token) lately, so that a flood of sign-ins from fresh addresses does
    // not lock out the people who come back.
    int passwordThreads = 0;
    int passwordJobs = 32;
    int passwordJobsKept = 8;
    qint64 trustedAddressMs = qint64 {7} * 24 * 60 * 60 * 1000;
    // Database work: threads, each with a connection of its own, and the most jobs waiting.
    int databaseThreads = 4;
    int databaseJobs = 4096;
};

// The live channel.
struct LiveLimits
{
    qint64 maxMessageBytes = qint64 {64} * 1024;
    qint64 maxHelloBytes = 1024; // the first message, which must be "hello"
    int helloTimeoutMs = 10'000; // a connection must sign in within this time
    int idleTimeoutMs = 90'000; // the application pings every 20 seconds
    int sweepIntervalMs = 5'000;
    // What a connection may send per second; the rest is dropped unread. The application sends
    // at most 25 a second of each of its four coalesced kinds, plus presence, watch and ping.
    int maxMessagesPerSecond = 240;
    qint64 maxBytesPerSecond = qint64 {256} * 1024;
    // A connection that does not read: pointers, previews and presence lists are held back
    // above the first backlog (the newest list follows once it reads again), the connection is
    // closed above the second.
    qint64 relayBacklogBytes = qint64 {256} * 1024;
    qint64 closeBacklogBytes = qint64 {2} * 1024 * 1024;
    int maxConnectionsPerAccount = 16; // signed-in connections of one account
    int maxConnectionsPerSpace = 500; // connections that watch or are in one space
    int maxWatchedSpaces = 256; // spaces in one "watch" message
    qint64 maxPresenceBytes = qint64 {8} * 1024; // one connection's entry in a presence list
    // Presence lists of a space: at most one every presenceIntervalMs, and each receiver gets
    // at most presenceBytesPerSecond of them, so that a list of a large space (which grows with
    // its members) goes out less often and the bytes of all lists grow only linearly with the
    // members.
    int presenceIntervalMs = 100;
    qint64 presenceBytesPerSecond = qint64 {32} * 1024;
    // Bytes of presence lists written in one turn of the event loop; the rest follows in the next.
    qint64 presenceBytesPerTurn = qint64 {256} * 1024;
};

} // namespace tav::server
