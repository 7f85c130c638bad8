"""quarnelflux.gr's packet blocks in a real flowgraph: PDUs in, packets through GNU Radio's
channel_model (noise, carrier offset, clock ratio), PDUs out with the payloads and the
estimates in GNU Radio's PDU form."""

import time

import numpy as np
import pytest

import quarnelflux

try:
    import pmt
    from gnuradio import blocks, channels, gr

    import quarnelflux.gr
except ImportError as error:
    pytestmark = pytest.mark.skip(reason=f"could not import 'gnuradio': {error}")


def _pdu(payload):
    return pmt.cons(pmt.make_dict(), pmt.init_u8vector(len(payload), list(payload)))


@pytest.mark.parametrize("scheme, m_ary, pilots", [("psk", 4, 0), ("qam", 16, 32)])
def test_pdus_loop_back_through_the_channel_model(scheme, m_ary, pilots):
    mod = quarnelflux.Modulator(scheme, m_ary, samples_per_symbol=4, pulse="rrc")
    rng = np.random.default_rng(7)
    payloads = [rng.integers(0, 256, 100, dtype=np.uint8).tobytes() for _ in range(4)]
    gap = 1000
    tx = quarnelflux.gr.packet_transmitter(mod, pilots=pilots, gap=gap)
    # Everything the transmitter will write: the packets, a gap after each.
    total = len(payloads) * (quarnelflux.PacketTransmitter(mod, pilots=pilots).packet_samples(100) + gap)
    channel = channels.channel_model(
        noise_voltage=0.02, frequency_offset=2e-3, epsilon=1.0001, taps=[0.5 * np.exp(1j)], noise_seed=3
    )
    head = blocks.head(gr.sizeof_gr_complex, total - 20)
    rx = quarnelflux.gr.packet_receiver(mod, 100, pilots=pilots)
    debug = blocks.message_debug()
    tb = gr.top_block()
    tb.connect(tx, channel, head, rx)
    tb.msg_connect(rx, quarnelflux.gr.PDU_PORT, debug, "store")
    for payload in payloads:
        tx.to_basic_block()._post(pmt.intern(quarnelflux.gr.PDU_PORT), _pdu(payload))
    # The transmitter waits for more PDUs: the flowgraph runs until the samples are through.
    tb.start()
    deadline = time.monotonic() + 60
    while rx.nitems_read(0) < total - 20 and time.monotonic() < deadline:
        time.sleep(0.01)
    tb.stop()
    tb.wait()
    messages = [debug.get_message(i) for i in range(debug.num_messages())]
    assert [bytes(pmt.u8vector_elements(pmt.cdr(m))) for m in messages] == payloads
    for i, message in enumerate(messages):
        meta = pmt.to_python(pmt.car(message))
        assert meta["crc_ok"] is True and meta["sequence"] == i
        assert meta["carrier_offset"] == pytest.approx(2e-3, abs=2e-4)
        assert meta["gain"] == pytest.approx(0.5, rel=0.1)
        # channel_model resamples by 1 / epsilon.
        assert meta["symbol_period"] == pytest.approx(4 / 1.0001, rel=5e-5)
