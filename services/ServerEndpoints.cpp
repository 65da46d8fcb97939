/*
 * Finds a script's row in the constant endpoint table by exact name, and joins the folder's base
 * address to the script, leaving the query to the caller.
 */
#include "services/ServerEndpoints.h"

#include "framework/Menus.h"

const ServerEndpoint* FindServerEndpoint(std::string_view script) {
    // The returned pointer is into this constant table, so it stays valid.
    for (const ServerEndpoint& e : ServerEndpoints)
        if (e.Script == script) return &e;
    return nullptr;
}

std::string ServerEndpointURL(const ServerEndpoint& endpoint) {
    std::string script(endpoint.Script);
    switch (endpoint.Folder) {
        case EndpointFolder::Game:
            return Menus::GameScriptURL(script);
        case EndpointFolder::Base:
            return Menus::ServerBaseURL + script;
        case EndpointFolder::AdService:
            return Menus::AdServiceBaseURL + script;
    }
    return {};
}
