/*
 * Gives each asset a process-wide id and keeps a table from ids to weak handles, so a field can
 * name an asset without keeping it alive. Destruction removes the entry and tells the listeners.
 */
#include "engine/render/Asset.h"

#include <atomic>
#include <map>

namespace engine {
namespace {
std::atomic<uint64_t> nextId{1};
std::map<uint64_t, std::weak_ptr<Asset>>& Live() {
    // Allocated once and not freed, so assets destroyed during program exit still find the table.
    static auto* m = new std::map<uint64_t, std::weak_ptr<Asset>>();
    return *m;
}
std::map<int, std::function<void(uint64_t)>>& Listeners() {
    static auto* m = new std::map<int, std::function<void(uint64_t)>>();
    return *m;
}
int nextListener = 1;
}  // namespace

Asset::Asset() : id_(nextId++) {}
// A copy gets its own id and no resource path, so fields write it as a handle rather than as the
// original's file.
Asset::Asset(const Asset& other) : name(other.name), id_(nextId++) {}
Asset& Asset::operator=(const Asset& other) {
    name = other.name;
    return *this;
}

Asset::~Asset() {
    Live().erase(id_);
    for (auto& [key, listener] : Listeners()) listener(id_);
}

void Asset::Remember(const std::shared_ptr<Asset>& asset) {
    if (!asset) return;
    auto& live = Live();
    // Drop handles of assets that are gone so the table stays small.
    if (live.size() > 4096)
        for (auto it = live.begin(); it != live.end();) it = it->second.expired() ? live.erase(it) : std::next(it);
    live[asset->assetId()] = asset;
}

std::shared_ptr<Asset> Asset::FindLive(uint64_t id) {
    auto it = Live().find(id);
    return it == Live().end() ? nullptr : it->second.lock();
}

int Asset::AddReleaseListener(std::function<void(uint64_t)> listener) {
    int id = nextListener++;
    Listeners()[id] = std::move(listener);
    return id;
}

void Asset::RemoveReleaseListener(int id) { Listeners().erase(id); }

}  // namespace engine
