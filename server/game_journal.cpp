#include "server/game_journal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "server/thread_placement.h"

namespace valcor::server {

namespace {

// A record: payload length and CRC-32 (4 bytes each, little-endian as the machine writes them), then
// the payload: kind (1 byte), game id (4), updated_ms (8), code length (2), code, snapshot.
constexpr uint8_t kind_put = 1, kind_remove = 2;
constexpr size_t record_head = 8, payload_head = 1 + 4 + 8 + 2;

template <typename Value>
void put_raw(std::string& out, Value value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

template <typename Value>
Value get_raw(const char* at) {
    Value value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

uint32_t checksum(const char* data, size_t size) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

}  // namespace

GameJournal::GameJournal(std::string path, GameRows& rows, StoreWriter& writer, std::chrono::milliseconds every,
                         size_t file_capacity)
    : path_(std::move(path)), rows_(rows), writer_(writer), every_(every), file_capacity_(file_capacity) {
    recover();
    thread_ = std::thread([this] { run(); });
}

GameJournal::~GameJournal() {
    {
        std::lock_guard lock(wake_mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard lock(mutex_);
    if (file_.map) {
        const uint64_t number = file_.number;
        close_file(file_);
        if (pending_.empty()) ::unlink(file_name(number).c_str());
    }
}

std::string GameJournal::file_name(uint64_t number) const { return path_ + "-changes-" + std::to_string(number); }

std::vector<std::pair<uint64_t, std::string>> GameJournal::files() const {
    std::vector<std::pair<uint64_t, std::string>> found;
    const std::filesystem::path start(path_ + "-changes-");
    const std::string prefix = start.filename().string();
    std::filesystem::path dir = start.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || digits.size() > 18)
            continue;
        found.emplace_back(std::stoull(digits), entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

void GameJournal::recover() {
    if (path_.empty()) return;
    const auto left = files();
    std::unordered_map<int, Change> changes;
    for (const auto& [number, name] : left) {
        std::ifstream in(name, std::ios::binary | std::ios::ate);
        std::string data(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
        in.seekg(0);
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        data.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
        size_t at = 0;
        // A record cut off by the kill, or damaged, ends what the file can tell; so does the room
        // never written (zeros).
        while (data.size() - at >= record_head) {
            const uint32_t size = get_raw<uint32_t>(data.data() + at);
            const uint32_t sum = get_raw<uint32_t>(data.data() + at + 4);
            if (size < payload_head || data.size() - at - record_head < size) break;
            const char* payload = data.data() + at + record_head;
            if (checksum(payload, size) != sum) break;
            const uint8_t kind = static_cast<uint8_t>(payload[0]);
            const uint16_t code_size = get_raw<uint16_t>(payload + 13);
            if ((kind != kind_put && kind != kind_remove) || payload_head + code_size > size) break;
            Change change;
            change.removed = kind == kind_remove;
            change.row.id = get_raw<int32_t>(payload + 1);
            change.row.updated_ms = get_raw<int64_t>(payload + 5);
            change.row.code.assign(payload + payload_head, code_size);
            change.row.state.assign(payload + payload_head + code_size, size - payload_head - code_size);
            changes[change.row.id] = std::move(change);
            at += record_head + size;
        }
    }
    if (!changes.empty()) {
        // Without them the games would come back older than their players saw them last.
        std::vector<const Change*> all;
        for (const auto& [id, change] : changes) all.push_back(&change);
        if (!store(all)) throw std::runtime_error("cannot store the changes kept in " + path_ + "-changes-*");
    }
    for (const auto& file : left) ::unlink(file.second.c_str());
    const uint64_t number = left.empty() ? 1 : left.back().first + 1;
    file_ = create_file(number, file_capacity_);
    if (!file_.map) throw std::runtime_error("cannot create " + file_name(number) + ": " + std::strerror(errno));
    next_number_ = number + 1;
}

GameJournal::File GameJournal::create_file(uint64_t number, size_t capacity) const {
    File file;
    file.number = number;
    file.fd = ::open(file_name(number).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file.fd < 0) return file;
    // Reserved on disk first: a mapped page with no room behind it would kill the process.
    void* map = MAP_FAILED;
    if (::posix_fallocate(file.fd, 0, static_cast<off_t>(capacity)) == 0)
        map = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, file.fd, 0);
    if (map == MAP_FAILED) {
        ::close(file.fd);
        ::unlink(file_name(number).c_str());
        file.fd = -1;
        return file;
    }
    file.map = static_cast<char*>(map);
    file.capacity = capacity;
    return file;
}

void GameJournal::close_file(File& file) {
    if (file.map) ::munmap(file.map, file.capacity);
    if (file.fd >= 0) ::close(file.fd);
    file = File{};
}

bool GameJournal::move_to_next_file(size_t size) {
    const uint64_t number = next_number_++;
    File next = create_file(number, std::max(file_capacity_, size));
    if (!next.map) {
        std::fprintf(stderr, "store: cannot create %s: %s\n", file_name(number).c_str(), std::strerror(errno));
        return false;
    }
    close_file(file_);
    file_ = next;
    return true;
}

bool GameJournal::put(StoredGame row) {
    thread_local std::string record;
    thread_local std::vector<Change> changes(1);
    changes.resize(1);
    changes[0].removed = false;
    changes[0].row = std::move(row);
    record.clear();
    if (!path_.empty()) encode(changes[0], record);
    return append(record, changes);
}

bool GameJournal::remove(const std::vector<int>& ids) {
    if (ids.empty()) return true;
    std::string records;
    std::vector<Change> changes(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        changes[i].removed = true;
        changes[i].row.id = ids[i];
        if (!path_.empty()) encode(changes[i], records);
    }
    return append(records, changes);
}

void GameJournal::encode(const Change& change, std::string& record) {
    const size_t start = record.size();
    const StoredGame& row = change.row;
    const size_t code_size = std::min<size_t>(row.code.size(), UINT16_MAX);
    const size_t size = payload_head + code_size + row.state.size();
    put_raw<uint32_t>(record, static_cast<uint32_t>(size));
    put_raw<uint32_t>(record, 0);
    record += static_cast<char>(change.removed ? kind_remove : kind_put);
    put_raw<int32_t>(record, row.id);
    put_raw<int64_t>(record, row.updated_ms);
    put_raw<uint16_t>(record, static_cast<uint16_t>(code_size));
    record.append(row.code, 0, code_size);
    record += row.state;
    const uint32_t sum = checksum(record.data() + start + record_head, size);
    std::memcpy(record.data() + start + 4, &sum, sizeof sum);
}

bool GameJournal::append(const std::string& records, std::vector<Change>& changes) {
    std::lock_guard lock(mutex_);
    if (!path_.empty()) {
        if (file_.capacity - file_.used < records.size() && !move_to_next_file(records.size())) return false;
        std::memcpy(file_.map + file_.used, records.data(), records.size());
        file_.used += records.size();
    }
    for (Change& change : changes) pending_[change.row.id] = std::move(change);
    return true;
}

bool GameJournal::store(const std::vector<const Change*>& changes) {
    return writer_.run_now([&](GameStore&) {
        for (const Change* change : changes) change->removed ? rows_.delete_game(change->row.id) : rows_.put_game(change->row);
    });
}

void GameJournal::write_behind() {
    std::lock_guard behind(behind_mutex_);
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return;
    }
    // The next file is made before the lock the network threads append under is taken; it is used
    // only if no file filled up meanwhile and took a newer number.
    uint64_t number = 0;
    size_t expected = 0;  // what the next file will take, about what the open one took
    {
        std::lock_guard lock(mutex_);
        number = next_number_++;
        expected = file_.used;
    }
    File next = path_.empty() ? File{} : create_file(number, file_capacity_);
    // Its pages are made here, not at the first copy into each (a page fault per 4 KiB on the
    // network threads); the kernel may not offer it, which costs only that.
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    if (next.map) ::madvise(next.map, std::min(next.capacity, (expected + page - 1) / page * page), MADV_POPULATE_WRITE);
    File done;
    std::unordered_map<int, Change> taken;
    uint64_t covered = 0;  // files up to this number hold only changes in `taken` or older
    {
        std::lock_guard lock(mutex_);
        taken.swap(pending_);
        pending_.reserve(taken.size());  // no rehash while appends refill it
        if (next.map && number > file_.number) {
            done = file_;
            file_ = next;
            next = File{};
        }
        covered = file_.number - 1;
    }
    close_file(done);
    if (next.map) {
        close_file(next);
        ::unlink(file_name(number).c_str());
    }
    std::vector<const Change*> slice;
    slice.reserve(rows_per_transaction);
    auto unstored = taken.begin();
    while (unstored != taken.end()) {
        slice.clear();
        auto end = unstored;
        for (; end != taken.end() && slice.size() < rows_per_transaction; ++end) slice.push_back(&end->second);
        if (!store(slice)) break;
        unstored = end;
    }
    if (unstored == taken.end()) {
        if (path_.empty()) return;
        for (const auto& [number, name] : files())
            if (number <= covered) ::unlink(name.c_str());
        return;
    }
    // The rest is tried again with the next write-behind, its files kept until then; a newer change of
    // a game replaces its older one.
    std::lock_guard lock(mutex_);
    for (; unstored != taken.end(); ++unstored) pending_.try_emplace(unstored->first, std::move(unstored->second));
}

void GameJournal::run() {
    // Nobody waits for the rows: the network threads come first when the cores are busy.
    name_this_thread("valcor-behind");
    make_this_thread_background();
    std::unique_lock lock(wake_mutex_);
    for (;;) {
        const bool last = wake_.wait_for(lock, every_, [this] { return stopping_; });
        lock.unlock();
        write_behind();
        if (last) return;
        lock.lock();
    }
}

}  // namespace valcor::server
