#include <gtest/gtest.h>

#include <cstring>
#include <netinet/in.h>
#include <string>

#include "ConsoleLogCapture.h"
#include "TarvinoxStatus.h"
#include "TarvinoxURI.h"

// Only numeric hosts and "localhost" are resolved here: nothing asks a name server.

namespace {

using sturmetest::ConsoleLogCapture;
using Tarvinox::TarvinoxURI;

struct UriCase {
    const char* uri;
    unsigned char scheme;
    unsigned short port;
    const char* host;
    const char* path;
    const char* user;
    const char* userPass;
    int family;  // of the resolved address; 0: nothing resolved
    unsigned int ipv4;
    unsigned int scope;
};

TEST(TarvinoxURI, SplitsAndResolvesEachForm) {
    const UriCase cases[] = {
        {"http://127.0.0.1:8080/api", TarvinoxURI::kSchemeHttp, 8080, "127.0.0.1", "/api", "", "", AF_INET, 0x7f000001u, 0},
        {"http://127.0.0.1", TarvinoxURI::kSchemeHttp, 80, "127.0.0.1", "", "", "", AF_INET, 0x7f000001u, 0},
        {"http://127.0.0.1:abc/x", TarvinoxURI::kSchemeHttp, 0, "127.0.0.1", "/x", "", "", AF_INET, 0x7f000001u, 0},
        {"http://127.0.0.1:/x", TarvinoxURI::kSchemeHttp, 80, "127.0.0.1", "/x", "", "", AF_INET, 0x7f000001u, 0},
        {"https://10.1.2.3/a/b?c=d", TarvinoxURI::kSchemeHttps, 443, "10.1.2.3", "/a/b?c=d", "", "", AF_INET, 0x0a010203u, 0},
        {"https://[::1]/x", TarvinoxURI::kSchemeHttps, 443, "", "/x", "", "", AF_INET6, 0, 0},
        {"https://[fe80::1%lo]:8443/x", TarvinoxURI::kSchemeHttps, 8443, "", "/x", "", "", AF_INET6, 0, 1},
        {"ssh://admin:s3cret@127.0.0.1", TarvinoxURI::kSchemeSsh, 22, "127.0.0.1", "", "admin", "s3cret", AF_INET, 0x7f000001u, 0},
        {"ssh://admin@127.0.0.1:2222/home", TarvinoxURI::kSchemeSsh, 2222, "127.0.0.1", "/home", "admin", "", AF_INET, 0x7f000001u, 0},
        {"ssh://:only@[::1]", TarvinoxURI::kSchemeSsh, 22, "", "", "", "only", AF_INET6, 0, 0},
        {"http://127.0.0.1/a@b", TarvinoxURI::kSchemeHttp, 80, "127.0.0.1", "/a@b", "", "", AF_INET, 0x7f000001u, 0},
        {"file:///etc/hosts", TarvinoxURI::kSchemeFile, 0, "", "/etc/hosts", "", "", 0, 0, 0},
        {"relative/path", TarvinoxURI::kSchemeFile, 0, "", "relative/path", "", "", 0, 0, 0},
        {"127.0.0.1:4197", TarvinoxURI::kSchemeHttp, 4197, "127.0.0.1", "", "", "", AF_INET, 0x7f000001u, 0},
        {"[::1]:4197", TarvinoxURI::kSchemeHttp, 4197, "", "", "", "", AF_INET6, 0, 0},
        {"someone@127.0.0.1", TarvinoxURI::kSchemeMail, 25, "127.0.0.1", "", "", "", AF_INET, 0x7f000001u, 0},
        {"http:///path", TarvinoxURI::kSchemeHttp, 80, "", "/path", "", "", 0, 0, 0},
    };
    ConsoleLogCapture quiet(TarvinoxLog::kWarning);
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.uri);
        TarvinoxURI uri;
        ASSERT_EQ(uri.Put(c.uri), kTarvinoxSuccess);
        EXPECT_EQ(uri._scheme, c.scheme);
        EXPECT_EQ(uri._port, c.port);
        EXPECT_EQ(uri._host, c.host);
        EXPECT_EQ(uri._path, c.path);
        EXPECT_EQ(uri._user, c.user);
        EXPECT_EQ(uri._userPass, c.userPass);
        EXPECT_EQ(uri._ipv4Address, c.ipv4);
        EXPECT_EQ(uri._scopeId, c.scope);
        EXPECT_EQ(uri._socketHost._port, c.port);
        if (c.family == 0) {
            EXPECT_EQ(uri.GetIPGenAddr(), nullptr);
        } else {
            ASSERT_NE(uri.GetIPGenAddr(), nullptr);
            EXPECT_EQ(uri.GetIPGenAddr()->sa_family, c.family);
        }
    }
}

TEST(TarvinoxURI, ResolvesLocalhostByName) {
    TarvinoxURI uri;
    ASSERT_EQ(uri.Put("http://localhost:8080/api"), kTarvinoxSuccess);
    EXPECT_EQ(uri._scheme, TarvinoxURI::kSchemeHttp);
    EXPECT_EQ(uri._host, "localhost");
    EXPECT_EQ(uri._port, 8080);
    EXPECT_EQ(uri._path, "/api");
    EXPECT_NE(uri.GetIPGenAddr(), nullptr);
}

TEST(TarvinoxURI, RefusesMalformedTexts) {
    const std::string longest = "p" + std::string(TarvinoxURI::kMaxLength - 1, 'x');
    TarvinoxURI uri;
    EXPECT_EQ(uri.Put(longest), kTarvinoxSuccess) << "255 characters are accepted";
    for (const std::string& bad : {std::string(), longest + "x", std::string("http://[::1/x"),
                                   std::string("http://127.0.0.1:70000/"), std::string("[::1]:65536"),
                                   std::string("http://127.0.0.1\0.evil/", 24), std::string("https://[::1\n]/"),
                                   std::string("http://127.0.0.1/a\tb"), std::string("line\x7f")}) {
        EXPECT_EQ(uri.Put(bad), kTarvinoxFailure) << bad;
        EXPECT_EQ(uri.GetIPGenAddr(), nullptr) << bad;
    }
}

TEST(TarvinoxURI, SecondPutLeavesNothingOfTheFirst) {
    ConsoleLogCapture quiet(TarvinoxLog::kWarning);
    TarvinoxURI uri;
    ASSERT_EQ(uri.Put("ssh://admin:s3cret@127.0.0.1:2222/home"), kTarvinoxSuccess);
    ASSERT_EQ(uri.Put("https://[::1]"), kTarvinoxSuccess);
    EXPECT_EQ(uri._host, "");
    EXPECT_EQ(uri._path, "");
    EXPECT_EQ(uri._user, "");
    EXPECT_EQ(uri._userPass, "");
    EXPECT_EQ(uri._ipv4Address, 0u);
    EXPECT_EQ(uri._socketHost._ipv4Address, 0u) << "no address survives from the first host";
    EXPECT_EQ(uri._port, 443);

    ASSERT_EQ(uri.Put("http://127.0.0.1/a"), kTarvinoxSuccess);
    ASSERT_EQ(uri.Put("plain"), kTarvinoxSuccess);
    EXPECT_EQ(uri._host, "");
    EXPECT_EQ(uri._path, "plain");
    EXPECT_EQ(uri._port, 0);
    EXPECT_EQ(uri._ipv4Address, 0u);
    EXPECT_EQ(uri.GetIPGenAddr(), nullptr);

    ASSERT_EQ(uri.Put("http://127.0.0.1/a"), kTarvinoxSuccess);
    ASSERT_EQ(uri.Put(""), kTarvinoxFailure);
    EXPECT_EQ(uri._host + uri._path, "") << "a refused text clears the earlier one too";
    EXPECT_EQ(uri._scheme, TarvinoxURI::kSchemeNone);
}

TEST(TarvinoxURI, InitClearsNumbersButKeepsTexts) {
    TarvinoxURI uri;
    ASSERT_EQ(uri.Put("http://127.0.0.1:81/p"), kTarvinoxSuccess);
    uri.Init();
    EXPECT_EQ(uri._port, 0);
    EXPECT_EQ(uri._scheme, TarvinoxURI::kSchemeNone);
    EXPECT_EQ(uri._ipv4Address, 0u);
    EXPECT_EQ(uri.GetIPGenAddr(), nullptr);
    EXPECT_EQ(uri._host, "127.0.0.1");
    EXPECT_EQ(uri._path, "/p");
}

TEST(TarvinoxURI, CopyPointsAtItsOwnAddress) {
    TarvinoxURI original;
    ASSERT_EQ(original.Put("http://127.0.0.1:81/p"), kTarvinoxSuccess);
    TarvinoxURI copy(original);
    ASSERT_NE(copy.GetIPGenAddr(), nullptr);
    EXPECT_NE(copy.GetIPGenAddr(), original.GetIPGenAddr());
    EXPECT_EQ(std::memcmp(copy.GetIPGenAddr(), original.GetIPGenAddr(), sizeof(sockaddr_in)), 0);
    original.Put("plain");
    EXPECT_EQ(copy._host, "127.0.0.1");
    EXPECT_EQ(copy.GetIPGenAddr()->sa_family, AF_INET);

    TarvinoxURI assigned;
    assigned = original;
    EXPECT_EQ(assigned.GetIPGenAddr(), nullptr);
    EXPECT_EQ(assigned._path, "plain");
}

TEST(TarvinoxURI, BracketedHostIsLoggedFromTheInfoLevel) {
    TarvinoxURI uri;
    {
        ConsoleLogCapture console(TarvinoxLog::kInfo);
        ASSERT_EQ(uri.Put("https://[::1]/x"), kTarvinoxSuccess);
        EXPECT_NE(console.Text().find("h =  (::1)\n"), std::string::npos) << console.Text();
    }
    ConsoleLogCapture quiet(TarvinoxLog::kWarning);
    ASSERT_EQ(uri.Put("https://[::1]/x"), kTarvinoxSuccess);
    EXPECT_EQ(quiet.Text(), "");
}

}  // namespace
