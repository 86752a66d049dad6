"""Coming back: the offline page in place of the engine's error page while
the service is out of reach, and the retries that bring the service page
back without any input."""

import time

from harness.session import wait_until
from harness.steps import window_colours

# The offline page's ground in the client's light look.
OFFLINE_GROUND = "f1f2f7"


def test_a_start_while_the_service_is_down_shows_the_offline_page_then_the_service(desktop):
    svc = desktop.service
    svc.stop_listening()
    client, wid = desktop.launch(page=None)
    x = desktop.x
    wait_until(lambda: window_colours(desktop, wid, [(8, 8)]) == [OFFLINE_GROUND], timeout=20,
               message="the offline page shows (%r)" % window_colours(desktop, wid, [(8, 8)]))
    assert svc.loads("main") == []
    # It keeps trying on its own, with growing pauses (2 s, 4 s, …); once
    # the service listens the page is back within a pause.
    time.sleep(3)
    svc.listen_again()
    back = time.monotonic()
    svc.wait_load("main", timeout=15)
    assert time.monotonic() - back < 10
    assert client.running()


def test_a_502_then_200_recovers_by_itself(desktop):
    svc = desktop.service
    svc.fail_pages(502)
    client, wid = desktop.launch(page=None)
    wait_until(lambda: len(svc.failed_page_requests()) >= 2, timeout=20,
               message="the 502 is retried")
    failed = svc.failed_page_requests()
    # No retry storm: the second try came after a pause.
    assert failed[1][2] - failed[0][2] >= 1.5
    svc.recover_pages()
    svc.wait_load("main", timeout=15)
    assert client.running()
