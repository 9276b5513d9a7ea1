#pragma once

/// The test socket's log texts. Each begins with its message identifier, "TQ", four
/// digits and a letter (I informational, E failure); a failure records the four digits as
/// the socket's message number.
extern const char* const g_cSocketBlockOK;
extern const char* const g_cSocketCloseOK;
extern const char* const g_cSocketDatagramOK;
extern const char* const g_cSocketStreamOK;
extern const char* const g_cSocketBroadcastOK;
extern const char* const g_cSocketBindOK;
extern const char* const g_cSocketListenOK;
extern const char* const g_cSocketAcceptOK;
extern const char* const g_cSocketConnectOK;
extern const char* const g_cSocketReceiveOK;
extern const char* const g_cSocketSendOK;
/// Spelled as the program has always exported it.
extern const char* const g_cSocketRemoteHostCosed;
extern const char* const g_cSocketBlockFail;
extern const char* const g_cSocketCloseFail;
extern const char* const g_cSocketDatagramFail;
extern const char* const g_cSocketStreamFail;
extern const char* const g_cSocketBroadcastFail;
extern const char* const g_cSocketSetOptFail;
extern const char* const g_cSocketBindFail;
extern const char* const g_cSocketBindNoWaitFail;
extern const char* const g_cSocketGetFail;
extern const char* const g_cSocketPutFail;
extern const char* const g_cSocketListenFail;
extern const char* const g_cSocketSelectFail;
extern const char* const g_cSocketAcceptFail;
extern const char* const g_cSocketConnectFail;
extern const char* const g_cSocketReceiveFail;
extern const char* const g_cSocketSendFail;
extern const char* const g_cSocketConnectTimeout;
extern const char* const g_cSocketConnectException;
extern const char* const g_cSocketFDIsSetFail;
extern const char* const g_cSocketGetOptFail;
extern const char* const g_cSocketKeepAliveFail;
extern const char* const g_cSocketReceiveTimeout;
extern const char* const g_cSocketReceiveException;
extern const char* const g_cSocketSendTimeout;
extern const char* const g_cSocketSendException;

/// The four digits of a text's message identifier ("TQ1385E ..." gives 1385); 0 for a
/// text without one.
unsigned int MessageNumberOf(const char* text);
