"""An engine on "another machine" reached through ssh, all on this one: a second user created
for the run, whose session bus (a private dbus-daemon run as that user at /run/user/UID/bus)
has velmora-sim on it, and an sshd on 127.0.0.1 on a free port that lets root in as that user
with a key generated for the run. Needs root; everything it makes goes when it is closed.

ssh itself takes its key and known hosts from a folder on PATH ahead of the real ssh: a
wrapper that adds "-F CONFIG" and nothing else, so the monitor's own ssh command is what runs,
and root's ~/.ssh is never touched."""
import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import time

import child_processes  # beside this file
import private_bus  # beside this file
from loopback_port import free_port  # beside this file

SSHD = "/usr/sbin/sshd"


class Unavailable(Exception):
    """The machine cannot host the fixture (not root)."""


def _wait(what, ready, seconds):
    deadline = time.monotonic() + seconds
    while not ready():
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what} within {seconds} s")
        time.sleep(0.05)


def stop(children):
    """Ends `children`, last first: SIGTERM, then SIGKILL after 5 s."""
    child_processes.stop(children, 5)


def _answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as connection:
            return connection.recv(4).startswith(b"SSH-")
    except OSError:
        return False


class LoopbackSshEngine:
    def __init__(self, sim_path, sim_options=("--rate=20", "--seed=7")):
        if os.geteuid() != 0:
            raise Unavailable("needs root to create a second user and run sshd")
        self.children = []
        self.user = f"tavrel-ssh-{os.getpid()}"
        self.work = tempfile.mkdtemp(prefix="tavrel-ssh-")
        os.chmod(self.work, 0o755)  # the second user reads its authorized keys in here
        self.runtime = None
        try:
            self._make_user()
            self._start_bus(sim_path, sim_options)
            self._start_sshd()
        except BaseException:
            self.close()
            raise

    def _run(self, *command):
        subprocess.run(command, check=True, capture_output=True, timeout=30)

    def _make_user(self):
        # "*" rather than useradd's locked "!": sshd without PAM refuses a locked account.
        self._run("useradd", "--no-create-home", "--home-dir", self.work, "--shell", "/bin/sh",
                  "--password", "*", self.user)
        entry = pwd.getpwnam(self.user)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        self.runtime = f"/run/user/{self.uid}"
        os.makedirs(self.runtime, mode=0o700, exist_ok=False)
        os.chown(self.runtime, self.uid, self.gid)

    def _as_user(self, command, **options):
        child = subprocess.Popen(command, user=self.uid, group=self.gid, extra_groups=[],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **options)
        self.children.append(child)
        return child

    def _start_bus(self, sim_path, sim_options):
        self.bus_address = f"unix:path={self.runtime}/bus"
        config = os.path.join(self.work, "bus.conf")
        private_bus.write_config(config, self.bus_address)
        self._as_user(["dbus-daemon", "--nofork", "--nopidfile", f"--config-file={config}"])
        _wait("the second user's bus did not start",
              lambda: os.path.exists(f"{self.runtime}/bus"), 10)
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus_address, HOME=self.work)
        # A copy of its own: the build tree may lie in a home the second user cannot enter.
        own_sim = os.path.join(self.work, "velmora-sim")
        shutil.copy(sim_path, own_sim)
        os.chmod(own_sim, 0o755)
        self._as_user([own_sim, *sim_options], env=env)
        _wait("velmora-sim did not take ZEB2.OLE on the second user's bus",
              self._engine_owned, 10)

    def _engine_owned(self):
        # As the user: a session bus lets in its own user only.
        out = subprocess.run(["gdbus", "call", "--address", self.bus_address, "--dest",
                              "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                              "--method", "org.freedesktop.DBus.NameHasOwner", "ZEB2.OLE"],
                             capture_output=True, text=True, timeout=10, user=self.uid,
                             group=self.gid, extra_groups=[]).stdout
        return "true" in out

    def _start_sshd(self):
        keys = {}
        for name in ("host_key", "client_key"):
            keys[name] = os.path.join(self.work, name)
            self._run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", keys[name])
        authorized = os.path.join(self.work, "authorized_keys")
        shutil.copy(keys["client_key"] + ".pub", authorized)
        os.chmod(authorized, 0o644)
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)  # sshd's privilege separation
        with open(keys["host_key"] + ".pub") as f:
            host_public = f.read().split()[:2]
        for _ in range(3):  # another process may take the free port first
            self.port = free_port()
            config = os.path.join(self.work, "sshd_config")
            with open(config, "w") as f:
                f.write(f"ListenAddress 127.0.0.1:{self.port}\nHostKey {keys['host_key']}\n"
                        f"AuthorizedKeysFile {authorized}\nPidFile none\nUsePAM no\n"
                        "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                        f"AllowUsers {self.user}\nStrictModes no\n")
            sshd = subprocess.Popen([SSHD, "-D", "-e", "-f", config],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.children.append(sshd)
            deadline = time.monotonic() + 10
            while sshd.poll() is None and not _answers(self.port):
                if time.monotonic() > deadline:
                    raise RuntimeError("sshd did not answer on 127.0.0.1 within 10 s")
                time.sleep(0.05)
            if sshd.poll() is None:
                break
        else:
            raise RuntimeError("sshd did not start on a free port in 3 tries")
        with open(os.path.join(self.work, "known_hosts"), "w") as f:
            f.write(f"[127.0.0.1]:{self.port} {' '.join(host_public)}\n")
        ssh_config = os.path.join(self.work, "ssh_config")
        with open(ssh_config, "w") as f:
            f.write(f"IdentityFile {keys['client_key']}\nIdentitiesOnly yes\nBatchMode yes\n"
                    f"UserKnownHostsFile {self.work}/known_hosts\nStrictHostKeyChecking yes\n")
        self.wrapper = os.path.join(self.work, "bin")
        os.mkdir(self.wrapper)
        with open(os.path.join(self.wrapper, "ssh"), "w") as f:
            f.write(f'#!/bin/sh\nexec /usr/bin/ssh -F {ssh_config} "$@"\n')
        os.chmod(os.path.join(self.wrapper, "ssh"), 0o755)

    @property
    def host(self):
        """The --host value: USER@127.0.0.1:PORT."""
        return f"{self.user}@127.0.0.1:{self.port}"

    def environment(self, **more):
        """The environment for the monitor: the ssh wrapper first on PATH."""
        return dict(os.environ, PATH=self.wrapper + ":" + os.environ.get("PATH", ""), **more)

    def close(self):
        stop(self.children)
        self.children = []
        # A session of the user's that is still ending (its bridge sees its ssh go) holds the
        # user for a moment.
        deadline = time.monotonic() + 10
        while subprocess.run(["userdel", self.user], capture_output=True,
                             timeout=30).returncode == 8 and time.monotonic() < deadline:
            time.sleep(0.1)
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
