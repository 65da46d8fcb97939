// blockbout-server: the stand-in game server on its own, until interrupted.
#include "server/Log.h"
#include "server/Server.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace {

// An empty variable counts as unset. With no XDG_DATA_HOME and HOME=/home/u the result is
// /home/u/.local/share/blockbout/server.db. The error_code overload keeps a failed folder creation
// from throwing, and the path is returned either way.
std::string DefaultDatabasePath()
{
    namespace fs = std::filesystem;
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "share";
    else
        base = fs::current_path();
    fs::path dir = base / "blockbout";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return (dir / "server.db").string();
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Blockbout stand-in game server"};
    bbserver::ServerConfig config;
    // Set before the options are declared, because capture_default_str copies the current value
    // into the help text.
    config.port = 8080;
    std::vector<std::string> faults;
    app.add_option("--host", config.host, "Address to listen on")->capture_default_str();
    app.add_option("--port", config.port, "Port to listen on (0 picks a free one)")->capture_default_str();
    app.add_option("--db", config.dbPath, "SQLite database file (default: the data folder's blockbout/server.db)");
    app.add_option("--seed-designs", config.seedDesignsPath,
                   "Seed pool file for an empty database: lines TIER<tab>NAME<tab>DESIGN");
    app.add_option("--system-name", config.systemName, "The game's system name (script folder)")->capture_default_str();
    app.add_option("--fault", faults, "Fault switch, e.g. http500=Matchmaking.php:2, delay=*:17000, consent=true");
    app.add_flag("--admin", config.admin, "Enable the /_admin/ routes for loopback callers");
    app.add_flag("--strict", config.strict, "Also check field order and query shape");
    // Returns from main by itself after --help or a parse error.
    CLI11_PARSE(app, argc, argv);

    // Resolved only when --db is absent, so an explicit path does not create the default folder.
    if (config.dbPath.empty())
        config.dbPath = DefaultDatabasePath();

    // sigwait needs these signals blocked; one that arrives during start-up stays pending until
    // the wait below collects it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts, so all inherit it

    bbserver::Server server(config);
    // Switches are applied before Start, so they are in place for the first request. The first
    // rejected one ends the program with status 2, distinct from 1 for a failed start.
    for (const std::string& text : faults) {
        std::string why;
        if (!server.faults().Apply(text, &why)) {
            std::cerr << "--fault " << text << ": " << why << "\n";
            return 2;
        }
    }
    if (!server.Start())
        return 1;
    std::cout << "blockbout-server: " << server.BaseUrl() << std::endl;

    int received = 0;
    // The main thread sleeps here, and Stop then runs as ordinary code rather than inside a signal
    // handler, where few calls are allowed.
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}
