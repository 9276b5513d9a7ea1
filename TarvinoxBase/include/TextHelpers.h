#pragma once

/// In-place helpers for text lines. All are reentrant.

/// Moves the text after its leading spaces and tabs to the front. Returns `text` (null
/// for null).
char* strltrim(char* text);

/// Overwrites trailing spaces (not tabs) with terminators. Returns `text` (null for null).
char* strrtrim(char* text);

/// Tokeniser that resumes where it stopped. A null `text` continues at *next. Leading
/// characters of `skip` are passed over; the token ends at the first character of `stop`,
/// which is overwritten with a terminator, and *next points behind it; at the end of the
/// text *next becomes null. Double quotes toggle a quoted part in which `stop` characters
/// do not end the token; a token may begin with a quote, and quotes stay in the token.
/// Returns the token, or null when nothing is left. With both sets null, returns the text.
char* strtokq(char* text, const char* skip, const char* stop, char** next);

/// strtokq without quote handling: a double quote is an ordinary character.
char* strtokx(char* text, const char* skip, const char* stop, char** next);
