#pragma once

// The one way this library writes to syslog. The syslog identity is process-wide, so every
// record opens syslog with its own identity under one lock and closes it again: a logger
// record never goes out under the audit writer's identity, nor the other way round.

/// Writes `text` unchanged (never as a format) at `facility | priority` under `identity`.
void zqSyslogWrite(const char* identity, int options, int facility, int priority,
                   const char* text);

/// Writes `text` under the process's current identity (no openlog).
void zqSyslogWriteCurrent(int facility, int priority, const char* text);
