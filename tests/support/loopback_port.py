"""A TCP port on 127.0.0.1 that nothing listens on at the moment of asking."""
import socket


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]
