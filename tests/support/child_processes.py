"""Ending the processes a test or a benchmark started."""
import signal
import subprocess


def stop(children, seconds=5):
    """Ends `children`, last first: SIGTERM, then SIGKILL after `seconds`."""
    for child in reversed(children):
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(seconds)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
