#!/usr/bin/env python3
"""Runs a command in a network namespace of its own that has only a loopback
interface. The client under test is built for one fixed address
(127.0.0.1:47801), and the test service listens there and beside it; in a
namespace of its own each end-to-end run has that address to itself, so the
runs on different displays go side by side. Everything a run starts (display
server, buses, client, web processes) inherits the namespace, and all of it
meets over loopback, files or path-named sockets.

  own_network.py --check      status 0 when this machine allows it (root, or
                              CAP_SYS_ADMIN, on a kernel with namespaces)
  own_network.py COMMAND...   runs COMMAND there
"""

import ctypes
import fcntl
import os
import socket
import struct
import sys

CLONE_NEWNET = 0x40000000
SIOCGIFFLAGS = 0x8913
SIOCSIFFLAGS = 0x8914
IFF_UP = 0x1
IFREQ = "16sH22x"  # struct ifreq: the name, then ifr_flags in the union


def enter():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        err = ctypes.get_errno()
        raise OSError(err, "unshare(CLONE_NEWNET): " + os.strerror(err))
    # A new namespace's loopback is down; 127.0.0.0/8 and ::1 come with it up.
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        flags = struct.unpack(IFREQ, fcntl.ioctl(s, SIOCGIFFLAGS, struct.pack(IFREQ, b"lo", 0)))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack(IFREQ, b"lo", flags | IFF_UP))


def main(argv):
    if not argv:
        sys.exit(__doc__)
    try:
        enter()
    except OSError as e:
        if argv == ["--check"]:
            sys.exit(1)
        sys.exit("own_network: %s" % e)
    if argv == ["--check"]:
        with socket.create_server(("127.0.0.2", 0)):
            pass
        return
    os.execvp(argv[0], argv)


if __name__ == "__main__":
    main(sys.argv[1:])
