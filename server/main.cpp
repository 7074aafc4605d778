// qmboard: the reference board server and its control commands.

#include "Board.h"
#include "UpdateSignature.h"

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sodium.h>
#include <iostream>
#include <pthread.h>
#include <sstream>
#include <thread>

#ifndef QM_DEFAULT_TABS
// Fallback for --tabs in SeedOptions; a build can override it with its own definition.
#define QM_DEFAULT_TABS "data/lang/tabs.xml"
#endif
#ifndef QM_DEFAULT_STAMP
#define QM_DEFAULT_STAMP "data/STAMP"
#endif

namespace
{
// Printed to standard output for help, or to standard error with status 2 for an unknown or
// missing command.
const char *const Usage = R"(qmboard - the reference board server

Usage:
  qmboard serve --db FILE [--listen HOST:PORT] [--tabs FILE] [--stamp FILE]
      Serves the board. HOST defaults to 127.0.0.1, PORT 0 picks a free port. A new database
      is created and filled with demo data (categories from --tabs, data stamp from --stamp).
      Prints "qmboard listening on http://HOST:PORT/" once it accepts connections.
      Ends cleanly on SIGTERM or SIGINT.
  qmboard post-message --db FILE --login LOGIN --thread ID --text TEXT
      Posts a message into a thread as that member (the other member's new-mail popup
      shows it at the next poll).
  qmboard set-stamp --db FILE --channel user|test --stamp STAMP
      Sets the newest data stamp the pages report under that channel's name.
  qmboard publish-update --db FILE --channel user|test --stamp STAMP --key SECRETFILE
                         [--language CODE]... PACKAGE...
      Publishes a release: the packages (files) are signed with the Ed25519 secret key
      (hex, as written by keygen) for that channel and stamp, listed by update.php, and the
      channel's stamp becomes STAMP.
  qmboard check-mode --db FILE self | other URL | nometa | fail
      How check_server.php answers: with this server's address, with URL, without a
      "server" meta, or with an HTTP 503 failure.
  qmboard add-member --db FILE --login LOGIN [--fio NAME] [--company NAME]
      Adds a member; the password is read from the first line of standard input.
  qmboard keygen --secret FILE --public FILE
      Writes a new Ed25519 key pair as hexadecimal text (the public key is the value for
      QM_UPDATE_PUBLIC_KEY / UpdatePublicKey).

Common option of all commands working on a board: --tabs and --stamp as for serve (used only
when the database is new).
Demo logins: anna / anna-demo and boris / boris-demo.
)";

struct TArgs
{
    std::string Command;
    // Every value of a repeated option is kept in order (needed for several --language), while Get
    // returns the last one.
    std::map<std::string, std::vector<std::string>> Options;
    std::vector<std::string> Positional;

    // An absent option gives fallback, but an option given as an empty string gives the empty
    // string.
    std::string Get(const std::string &name, const std::string &fallback = {}) const
    {
        auto it = Options.find(name);
        return it == Options.end() || it->second.empty() ? fallback : it->second.back();
    }
    std::string Require(const std::string &name) const
    {
        // An empty value counts as missing, so --db "" fails as if --db were absent.
        std::string value = Get(name);
        if (value.empty())
            throw EBoardError("missing option --" + name);
        return value;
    }
};

// argv[1] is the command; each "--name" takes the next argument as its value even if that starts
// with "--", and a bare "--" is positional. "publish-update --language en a.zip" gives
// Options["language"] = {"en"} and Positional = {"a.zip"}.
TArgs ParseArgs(int argc, char **argv)
{
    TArgs args;
    if (argc > 1)
        args.Command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) == 0 && a.size() > 2) {
            if (i + 1 >= argc)
                throw EBoardError("option " + a + " needs a value");
            args.Options[a.substr(2)].push_back(argv[++i]);
        } else {
            args.Positional.push_back(a);
        }
    }
    return args;
}

std::string ReadFile(const std::string &fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw EBoardError("cannot read " + fileName);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteFile(const std::string &fileName, const std::string &text)
{
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out << text;
    // Checked after writing, so both a failed open and a failed write throw.
    if (!out)
        throw EBoardError("cannot write " + fileName);
}

TSeedOptions SeedOptions(const TArgs &args)
{
    return {args.Get("tabs", QM_DEFAULT_TABS), args.Get("stamp", QM_DEFAULT_STAMP)};
}

int Serve(const TArgs &args)
{
    std::string listen = args.Get("listen", "127.0.0.1:0");
    size_t colon = listen.rfind(':');
    std::string host = colon == std::string::npos ? listen : listen.substr(0, colon);
    int port = 0;
    if (colon != std::string::npos)
        port = static_cast<int>(ParseInt(listen.substr(colon + 1), 0, 65535).value_or(-1));
    if (host.empty() || port < 0)
        throw EBoardError("--listen takes HOST:PORT");

    // Signals are taken by one thread with sigwait, so the server can be stopped safely.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked before any other thread exists, so the server's workers and the stopper inherit the
    // mask and the signals are delivered only through sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    TBoard board(args.Require("db"), SeedOptions(args));
    httplib::Server server;
    server.set_payload_max_length(TBoard::MaxBodyBytes);
    server.set_read_timeout(30, 0);
    server.set_write_timeout(30, 0);
    board.Register(server);
    // Port 0 lets the system pick a free port, and the chosen one is returned; a non-positive
    // result counts as failure.
    if (port == 0)
        port = server.bind_to_any_port(host);
    else if (!server.bind_to_port(host, port))
        port = -1;
    if (port <= 0)
        throw EBoardError("cannot listen on " + listen);
    // Built from the port actually bound and handed to the board before any request is accepted.
    std::string base = "http://" + host + ":" + std::to_string(port) + "/";
    board.SetBaseUrl(base);

    // signals is captured by value; server by reference, which stays valid because the thread is
    // joined before Serve returns.
    std::thread stopper([&server, signals]() {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    });
    std::printf("qmboard listening on %s\n", base.c_str());
    std::fflush(stdout);
    // Blocks until stop() is called or listening fails.
    bool ok = server.listen_after_bind();
    // When the server ended on its own, wake the signal thread so it can be joined.
    if (stopper.joinable()) {
        // SIGTERM is blocked in the stopper too, so this only completes its sigwait if it is still
        // waiting; join then returns.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    std::printf("qmboard stopped\n");
    return ok ? 0 : 1;
}

int Run(const TArgs &args)
{
    const std::string &c = args.Command;
    if (c == "serve")
        return Serve(args);
    if (c == "post-message") {
        TBoard board(args.Require("db"), SeedOptions(args));
        // Thread ids start at 1; zero, negatives and non-numbers are rejected.
        auto theard = ParseInt(args.Require("thread"), 1, INT64_MAX);
        if (!theard)
            throw EBoardError("--thread takes a thread id");
        std::int64_t id = board.PostMessage(args.Require("login"), *theard, args.Require("text"));
        std::printf("message %lld posted\n", static_cast<long long>(id));
        return 0;
    }
    if (c == "set-stamp") {
        TBoard board(args.Require("db"), SeedOptions(args));
        board.SetStamp(args.Require("channel"), args.Require("stamp"));
        return 0;
    }
    if (c == "publish-update") {
        // Trim removes the newline keygen writes after the hex text before decoding.
        std::string secret = UpdateSignature::FromHex(Trim(ReadFile(args.Require("key"))));
        if (secret.size() != UpdateSignature::SecretKeySize)
            throw EBoardError("the key file does not hold a hexadecimal Ed25519 secret key");
        std::vector<std::pair<std::string, std::string>> packages;
        for (const std::string &file : args.Positional) {
            // Keeps the part after the last slash; with no slash, npos + 1 wraps to 0 and the
            // whole argument is the name.
            std::string name = file.substr(file.find_last_of('/') + 1);
            packages.emplace_back(name, ReadFile(file));
        }
        auto it = args.Options.find("language");
        std::vector<std::string> languages = it == args.Options.end() ? std::vector<std::string>{} : it->second;
        // Opened only after the key and all package files were read, so an unreadable file fails
        // before the database is touched.
        TBoard board(args.Require("db"), SeedOptions(args));
        board.PublishUpdate(args.Require("channel"), args.Require("stamp"), secret, languages, packages);
        sodium_memzero(secret.data(), secret.size());
        std::printf("published %zu package(s)\n", packages.size());
        return 0;
    }
    if (c == "check-mode") {
        if (args.Positional.empty())
            throw EBoardError("check-mode takes self, other URL, nometa or fail");
        TBoard board(args.Require("db"), SeedOptions(args));
        // The URL is the optional second positional argument; it is empty when not given.
        board.SetCheckMode(args.Positional[0], args.Positional.size() > 1 ? args.Positional[1] : "");
        return 0;
    }
    if (c == "add-member") {
        std::string password;
        std::getline(std::cin, password);
        // Drops the carriage return of a CRLF line so the password does not end in it.
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        TBoard board(args.Require("db"), SeedOptions(args));
        std::int64_t id = board.AddMember(args.Require("login"), password, args.Get("fio"), args.Get("company"));
        sodium_memzero(password.data(), password.size());
        std::printf("member %lld added\n", static_cast<long long>(id));
        return 0;
    }
    if (c == "keygen") {
        std::string publicKey, secretKey;
        UpdateSignature::GenerateKeyPair(publicKey, secretKey);
        std::string secretFile = args.Require("secret");
        WriteFile(secretFile, UpdateSignature::ToHex(secretKey) + "\n");
        // Restricted to owner read and write after writing; the public key file keeps default
        // permissions.
        std::filesystem::permissions(secretFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        WriteFile(args.Require("public"), UpdateSignature::ToHex(publicKey) + "\n");
        sodium_memzero(secretKey.data(), secretKey.size());
        return 0;
    }
    if (c == "--help" || c == "-h" || c == "help") {
        std::fputs(Usage, stdout);
        return 0;
    }
    std::fputs(Usage, stderr);
    return 2;
}
}

int main(int argc, char **argv)
{
    try {
        // Any std::exception, from parsing or a command, is printed with the "qmboard:" prefix and
        // gives status 1.
        return Run(ParseArgs(argc, argv));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qmboard: %s\n", e.what());
        return 1;
    }
}
