// Where named kernel objects (named mutexes, named shared memory) live, and how they come and go.
//
// Every named object is a small file in one directory of the user's own (by default
// /dev/shm/ro-zaru-<uid>, memory-backed), mapped into each process that opens it. An object lives exactly
// as long as some process holds it open: each opener keeps a shared flock on the object's file, and the
// last one to close it (the only one able to upgrade to an exclusive lock) removes the file. The kernel
// drops the locks of a process that dies, so an object left behind by a crash counts as gone: the next
// opener finds nobody holding it and starts it afresh, zero-filled, as a new object. Opening and closing
// are serialised across processes by an exclusive flock on the directory itself.
//
// Objects are per process as on the system this program was written for: a child made by fork() must not
// use the handles it inherited; it opens the objects again by name.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Puts named objects in another directory (tests use a scratch directory of their own, so that runs side
// by side never meet). An empty path returns to the default; the environment variable
// RZ_NAMED_OBJECTS_DIR, when set, is the default. Handles already open are not moved.
void SetNamedObjectDirectory(const std::string& path);
// The directory new objects go to.
std::string NamedObjectDirectory();

namespace detail {

// The full path of the file of object `kind` + name in the current directory: the identity of an object.
std::string NamedObjectPath(char kind, const std::string& name);

// One open object: its file, locked shared, at least `size` bytes long, mapped read-write.
struct NamedObjectFile {
  int fd = -1;
  std::string directory;
  std::string fileName;
  void* view = nullptr;
  size_t size = 0;
  bool created = false;  // this open made the object (its contents are zero)
};

// Opens or creates the object `kind` + name. An object nobody else holds is emptied and zero-filled to
// `size`; one that others hold must already be at least `size` bytes long. False (errno set) on failure.
bool OpenNamedObject(char kind, const std::string& name, size_t size, NamedObjectFile& out);
// Unmaps and closes; the last holder in any process removes the file.
void CloseNamedObject(NamedObjectFile& object);

}  // namespace detail
}  // namespace platform
