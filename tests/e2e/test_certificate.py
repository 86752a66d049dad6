"""A service whose certificate is not valid: its page never loads and
nothing lets the user past it; the offline page says why in the user's
language, and the client keeps trying as for any other failure."""

import os
import socket
import ssl
import subprocess
import threading

import pytest

from harness.session import wait_until
from harness.steps import window_colours

# The address the https client was built for.
PORT = 47843
# The offline page's ground in the client's light look.
OFFLINE_GROUND = "f1f2f7"


class _Service:
    """A service on a self-signed certificate: counts the connections that
    came and the requests that got through the handshake."""

    def __init__(self, directory):
        key, cert = os.path.join(directory, "key.pem"), os.path.join(directory, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert], check=True, capture_output=True,
                       timeout=60)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.listener = socket.create_server(("127.0.0.1", PORT), reuse_port=False)
        self.listener.settimeout(0.2)
        self.connections = 0
        self.requests = []
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopping:
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            self.connections += 1
            conn.settimeout(5)
            try:
                with self.context.wrap_socket(conn, server_side=True) as tls:
                    self.requests.append(tls.recv(4096).split(b"\r\n")[0])
                    body = b"<!doctype html><title>service</title><p>the page"
                    tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body)
                                + body)
            except (OSError, ssl.SSLError):
                pass  # the client refused the certificate
            finally:
                conn.close()

    def stop(self):
        self.stopping = True
        self.thread.join(5)
        self.listener.close()


@pytest.fixture
def https_service(tmp_path):
    svc = _Service(str(tmp_path))
    yield svc
    svc.stop()


def test_a_certificate_that_is_not_valid_never_loads_the_page(desktop, https_service):
    binary = os.environ.get("BRISQUEL_HTTPS_BINARY") or os.path.join(
        os.path.dirname(desktop.binary), "brisquel_https")
    if not os.access(binary, os.X_OK):
        pytest.skip("no client built for https://127.0.0.1:%d/ (BRISQUEL_HTTPS_BINARY)" % PORT)
    # German by LANGUAGE, in a UTF-8 locale every machine has.
    client = desktop.start_client(binary=binary,
                                  env={"LANGUAGE": "de", "G_MESSAGES_DEBUG": "brisquel"})
    wid = desktop.x.wait_window(timeout=40)
    wait_until(lambda: window_colours(desktop, wid, [(8, 8)]) == [OFFLINE_GROUND], timeout=30,
               message="the offline page shows")
    # Tried again on its own, as for any failure: the first load and at
    # least the retry after 2 s.
    wait_until(lambda: https_service.connections >= 2, timeout=20, message="a retry")
    assert https_service.requests == [], "a request got past the certificate"
    # The page gives the reason in the user's language, not the library's.
    log = client.stdout + client.stderr
    assert "failed (certificate)" in log
    assert "the offline page says: Das Zertifikat des Dienstes ist ungültig" in log
    if desktop.artifacts:
        os.makedirs(desktop.artifacts, exist_ok=True)
        desktop.x.screenshot_window(wid, os.path.join(desktop.artifacts,
                                                      "certificate-offline-page.png"))
    assert client.running()
