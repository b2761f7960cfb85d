// Where the multi-user record manager server listens and who may talk to it: the per-user socket
// path, the private directory that holds it, peer credentials, and connecting as a client.
//
// The socket lives in a directory that only its user can enter (mode 0700; 0710 with the group
// when an administrator lets a group in), so that the file system already keeps other users
// out; the peer credentials of every connection are checked on top of that.
#pragma once

#include <sys/types.h>

#include <string>

namespace vorlent {

// The socket's fixed place: $VORLENT_RECMGR_SOCKET when that is an absolute path (a server
// shared with a group); else recmgr.sock in the user's runtime directory, the one the resident
// hosts use too (platform/pc/runtime_directory.h). Empty, with the reason in *failure when
// given, when the user has no private directory to be had.
std::string DefaultServerSocketPath(std::string* failure = nullptr);

// The directory part of a socket path ("." when it has none).
std::string SocketDirectory(const std::string& socket_path);

// Makes sure `dir` is a private directory of this user: creates it (mode 0700, or 0710 and
// group `group` when `group_allowed`) when it is missing, then checks that it is a real
// directory (no symbolic link) owned by the effective user that nobody else can write to, and
// that others cannot enter. False with a message in *error otherwise.
bool PreparePrivateDirectory(const std::string& dir, bool group_allowed, gid_t group,
                             std::string* error);
// The check alone, for a directory that must already be private (one read from, not made):
// what PreparePrivateDirectory requires of it once it exists.
bool IsPrivateDirectory(const std::string& dir, bool group_allowed, gid_t group,
                        std::string* error);

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};
bool ReadPeerCredentials(int fd, PeerCredentials* out);
// True when the peer of `fd` has `group` as its group or one of its supplementary groups.
bool PeerInGroup(int fd, const PeerCredentials& peer, gid_t group);

// Connects to the server at `socket_path` and checks that the process that answers runs as the
// owner of the socket's directory and that this directory is safe (owned by that user, not
// writable by others). A connected SOCK_SEQPACKET descriptor, or -1.
int ConnectToServer(const std::string& socket_path);

// Sends one message, with the descriptor `descriptor` attached when it is not -1; false when
// the peer is gone (never raises SIGPIPE).
bool SendMessage(int fd, const void* data, size_t size, int descriptor = -1);

// What came with a message besides its bytes: no descriptor, descriptors that the kernel could
// not pass on (none free in this process), or more than one (all closed).
inline constexpr int kNoDescriptor = -1;
inline constexpr int kDescriptorsLost = -2;
inline constexpr int kSeveralDescriptors = -3;

// Receives one message of at most `capacity` bytes, waiting at most `timeout_ms` (-1: no
// limit). Its full size (which may exceed `capacity`: the message was cut), 0 when the peer
// closed, -1 on error or time-out (errno ETIMEDOUT). A descriptor sent with it goes to
// *descriptor (close-on-exec, the caller's to close), or one of the values above; any
// other descriptor received is closed, and all of them when `descriptor` is null.
long ReceiveMessage(int fd, void* buffer, size_t capacity, int timeout_ms,
                    int* descriptor = nullptr);

}  // namespace vorlent
