#include "SocketTexts.h"

#include <cctype>

const char* const g_cSocketBlockOK = "TQ1304I Blocking mode set on socket";
const char* const g_cSocketCloseOK = "TQ1305I Socket connection closed";
const char* const g_cSocketDatagramOK = "TQ1306I Datagram socket created";
const char* const g_cSocketStreamOK = "TQ1307I Stream socket created";
const char* const g_cSocketBroadcastOK = "TQ1308I Broadcast setting set on socket";
const char* const g_cSocketBindOK = "TQ1310I Socket bind successful on address";
const char* const g_cSocketListenOK = "TQ1314I Socket is listening for connections";
const char* const g_cSocketAcceptOK = "TQ1316I Socket connection accepted";
const char* const g_cSocketConnectOK = "TQ1319I Socket connection established";
const char* const g_cSocketReceiveOK = "TQ1320I Bytes read from socket";
const char* const g_cSocketSendOK = "TQ1321I Bytes written to socket";
// A close by the other side carries the letter I, so it does not count among the failures.
const char* const g_cSocketRemoteHostCosed = "TQ1333I Remote host closed connection";
const char* const g_cSocketBlockFail = "TQ1354E Unable to set socket blocking mode";
const char* const g_cSocketCloseFail = "TQ1355E Unable to close file";
const char* const g_cSocketDatagramFail = "TQ1356E Unable to create datagram socket";
const char* const g_cSocketStreamFail = "TQ1357E Unable to create stream socket";
const char* const g_cSocketBroadcastFail = "TQ1358E Unable to set broadcast setting for socket";
const char* const g_cSocketSetOptFail = "TQ1359E Unable to set socket options";
const char* const g_cSocketBindFail = "TQ1360E Unable to bind socket to listening address and port";
// Worded like g_cSocketBindFail; only the number, 1361 against 1360, tells the two apart.
const char* const g_cSocketBindNoWaitFail =
    "TQ1361E Unable to bind socket to listening address and port";
const char* const g_cSocketGetFail = "TQ1362E Unable to receive from datagram socket";
const char* const g_cSocketPutFail = "TQ1363E Unable to write to datagram socket";
const char* const g_cSocketListenFail = "TQ1364E Unable to listen on socket";
const char* const g_cSocketSelectFail = "TQ1365E Select on socket failed";
const char* const g_cSocketAcceptFail = "TQ1366E Accept on socket failed";
const char* const g_cSocketConnectFail = "TQ1369E Unable to connect to host";
const char* const g_cSocketReceiveFail = "TQ1370E Unable to receive data from socket";
const char* const g_cSocketSendFail = "TQ1371E Unable to write data to socket";
const char* const g_cSocketConnectTimeout = "TQ1380E Timeout connecting to host";
const char* const g_cSocketConnectException = "TQ1381E Exception posted to socket on connect";
const char* const g_cSocketFDIsSetFail = "TQ1382E FD_ISSET failed";
const char* const g_cSocketGetOptFail = "TQ1383E Unable to get socket options";
const char* const g_cSocketKeepAliveFail = "TQ1384E Unable to set keep-alive socket option";
const char* const g_cSocketReceiveTimeout = "TQ1385E Timeout reading data from socket";
const char* const g_cSocketReceiveException = "TQ1386E Exception posted to socket on receive";
const char* const g_cSocketSendTimeout = "TQ1387E Timeout writing data to socket";
const char* const g_cSocketSendException = "TQ1388E Exception posted to socket on write";

// Builds the number digit by digit, so TQ1304I gives 1, 13, 130 and then 1304. A null text,
// another prefix or anything but a digit in the four places gives 0, a number that none of the
// texts above uses.
unsigned int MessageNumberOf(const char* text) {
    if (text == nullptr || text[0] != 'T' || text[1] != 'Q') return 0;
    unsigned int number = 0;
    for (int i = 2; i < 6; ++i) {
        // A text that ends early stops here, as its terminator is no digit, so nothing past the
        // end is read. The cast is needed because isdigit is undefined for negative char values.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
        number = number * 10 + static_cast<unsigned int>(text[i] - '0');
    }
    return number;
}
