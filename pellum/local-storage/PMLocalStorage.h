// Local storage: the scripts' persistent key-value store (sys.localStorage), kept in one
// SQLite table. The script binding opens it at each script-engine start and closes it at each
// cleanup. Main thread only: the connection and its statements are shared and not locked.
#pragma once

#include <string>

namespace pellum2d {

// Opens the store at fullPath; an empty path gives a private in-memory store. Does nothing
// while a store is open. Failures are printed; later calls then fail with their own messages.
void localStorageInit(const std::string& fullPath);
// Closes the store; the next localStorageInit opens one again.
void localStorageFree();

// Adds the pair, replacing the value of an existing key (the key then becomes the last one).
void localStorageSetItem(const std::string& key, const std::string& value);
// True, with outValue set, when the key exists.
bool localStorageGetItem(const std::string& key, std::string* outValue);
void localStorageRemoveItem(const std::string& key);
void localStorageClear();
// outKey is set only when there is a key at that position (keys in insertion order).
void localStorageGetKey(int index, std::string* outKey);
// The number of keys; 0 after a failure.
void localStorageGetLength(int& outLength);

} // namespace pellum2d
