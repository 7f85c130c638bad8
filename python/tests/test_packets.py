"""Packets in Python: a Modulator's payloads sent as packets and found again by the
Receiver through carrier offset, phase, gain and noise, in calls of any size, from a capture
that starts anywhere; noise alone gives nothing; and what either refuses."""

import numpy as np
import pytest

import quarnelflux


@pytest.fixture(scope="module")
def qpsk():
    return quarnelflux.Modulator("psk", 4, samples_per_symbol=4, pulse="rrc")


def _payloads(count, size, seed):
    rng = np.random.default_rng(seed)
    return [rng.integers(0, 256, size, dtype=np.uint8).tobytes() for _ in range(count)]


def _impaired(samples, carrier, phase, gain, esn0_db, seed, n=4):
    turned = samples * gain * np.exp(1j * (phase + 2 * np.pi * carrier * np.arange(samples.size)))
    variance = gain**2 * n / 10 ** (esn0_db / 10)
    return turned + _noise(samples.size, variance, seed)


def _noise(count, variance, seed):
    rng = np.random.default_rng(seed)
    return np.sqrt(variance / 2) * (rng.standard_normal(count) + 1j * rng.standard_normal(count))


def _receive_in_pieces(receiver, samples, seed, most=4000):
    rng = np.random.default_rng(seed)
    found, first = [], 0
    while first < samples.size:
        count = int(rng.integers(1, most))
        found += receiver.receive(samples[first : first + count])
        first += count
    return found + receiver.finish()


@pytest.mark.parametrize(
    "scheme, m_ary, pilots, carrier, esn0_db",
    [("psk", 4, 0, 5e-3, 12.0), ("psk", 8, 0, -1e-2, 18.0), ("qam", 16, 32, 1e-3, 22.0)],
)
def test_packets_come_back_through_impairments_in_pieces(scheme, m_ary, pilots, carrier, esn0_db):
    mod = quarnelflux.Modulator(scheme, m_ary, samples_per_symbol=4, pulse="rrc")
    payloads = _payloads(5, 150, 1)
    samples = mod.packets(payloads, gap=600, pilots=pilots)
    received = _impaired(np.concatenate([np.zeros(333), samples]), carrier, 1.3, 0.1, esn0_db, 2)
    receiver = quarnelflux.Receiver(mod, packet_bytes=150, pilots=pilots)
    packets = _receive_in_pieces(receiver, received, 3)
    assert [p.payload for p in packets] == payloads
    assert all(p.crc_ok for p in packets)
    assert [p.sequence for p in packets] == list(range(5))
    for p in packets:
        assert p.carrier_offset == pytest.approx(carrier, abs=2e-4)
        assert p.gain == pytest.approx(0.1, rel=0.1)
        assert isinstance(p.payload, bytes) and isinstance(p.start, int)
    assert receiver.counts == {"detections": 5, "header_failures": 0, "packets": 5, "crc_failures": 0}


def test_a_capture_from_mid_packet_gives_the_rest_with_starts_from_its_first_sample(qpsk):
    transmitter = quarnelflux.PacketTransmitter(qpsk, gap=400)
    payloads = _payloads(3, 64, 4)
    samples = transmitter.packets(payloads)
    span = transmitter.packet_samples(64)
    cut = span // 2
    packets = _receive_in_pieces(quarnelflux.Receiver(qpsk), samples[cut:], 5)
    good = [p for p in packets if p.crc_ok]
    assert [p.payload for p in good] == payloads[1:]
    assert good[0].start + cut == pytest.approx(span + 400, abs=2)
    # The sequence numbers count on from call to call.
    again = quarnelflux.Receiver(qpsk)
    assert [p.sequence for p in again.receive(transmitter.packets([b"x"])) + again.finish()] == [3]


def test_noise_alone_gives_no_packet(qpsk):
    receiver = quarnelflux.Receiver(qpsk)
    noise = _noise(300_000, 1.0, 9)
    assert _receive_in_pieces(receiver, noise, 6, most=50_000) == []
    assert receiver.counts["detections"] == 0


def test_what_packets_cannot_take_is_refused(qpsk):
    with pytest.raises(ValueError, match="shaped pulse"):
        quarnelflux.Receiver(quarnelflux.Modulator("psk", 4, samples_per_symbol=4))
    with pytest.raises(ValueError, match="DPSK"):
        quarnelflux.PacketTransmitter(quarnelflux.Modulator("dpsk", 4, samples_per_symbol=4, pulse="rrc"))
    with pytest.raises(ValueError, match="pilot spacing"):
        quarnelflux.PacketTransmitter(qpsk, pilots=2)
    with pytest.raises(ValueError, match="at most 65535"):
        quarnelflux.PacketTransmitter(qpsk).packet(bytes(65536))
    with pytest.raises(ValueError, match="threshold"):
        quarnelflux.Receiver(qpsk, threshold=1.0)
    with pytest.raises(TypeError, match="packet_bytes"):
        quarnelflux.Receiver(qpsk, packet_bytes=1.5)


def test_the_stream_receiver_locks_on_a_cut_stream_and_gives_its_bits_up_to_the_rotation(qpsk):
    bits = np.random.default_rng(2).integers(0, 2, 20000)
    samples = qpsk.modulate(bits)[30:]
    received = _impaired(samples, 2e-3, 0.7, 3.0, 14.0, 4)
    receiver = quarnelflux.StreamReceiver(qpsk)
    got = np.concatenate([receiver.demodulate(received[i : i + 3001]) for i in range(0, received.size, 3001)])
    state = receiver.state
    assert state["locked"] and state["ambiguity"] == pytest.approx(np.pi / 2)
    assert state["carrier_offset"] == pytest.approx(2e-3, abs=1e-5)
    assert state["gain"] == pytest.approx(3.0, rel=0.05)
    # The decisions from symbol 1000 on are the sent ones, some symbols later, turned by a
    # multiple of a quarter turn (Gray QPSK: labels 0, 1, 3, 2 around the circle).
    around = np.array([0, 1, 3, 2])
    position = np.argsort(around)
    sent = position[bits[0::2] * 2 + bits[1::2]]
    decided = position[got[0::2] * 2 + got[1::2]]
    best = max(
        np.mean((sent[1000 + offset : 1000 + offset + 5000] + turns) % 4 == decided[1000:6000])
        for offset in range(40)
        for turns in range(4)
    )
    assert best > 0.999
    with pytest.raises(ValueError, match="shaped pulse"):
        quarnelflux.StreamReceiver(quarnelflux.Modulator("psk", 4, samples_per_symbol=4))


def test_the_stream_receiver_gives_dpsk_bits_as_sent_whatever_the_carriers_phase():
    dpsk = quarnelflux.Modulator("dpsk", 8, samples_per_symbol=4, pulse="rrc")
    bits = np.random.default_rng(3).integers(0, 2, 18000)
    samples = dpsk.modulate(bits)
    for phase in (0.4, 2.9, 5.0):
        received = _impaired(samples, 1e-3, phase, 0.5, 26.0, 5)
        receiver = quarnelflux.StreamReceiver(dpsk)
        got = np.concatenate([receiver.demodulate(received[i : i + 2001]) for i in range(0, received.size, 2001)])
        state = receiver.state
        assert state["locked"] and state["differential"] and state["ambiguity"] == 0.0
        # From symbol 1000 on, the sent bits some symbols later or earlier, not turned.
        matches = [
            np.array_equal(got[3 * 1000 : 3 * 5000], bits[3 * (1000 + delay) : 3 * (5000 + delay)])
            for delay in range(-8, 9)
        ]
        assert any(matches), phase


def test_a_recording_of_packets_states_the_frame_its_receiver_takes(qfmod, tmp_path):
    payload = bytes(range(256)) * 2
    (tmp_path / "payload.bin").write_bytes(payload)
    base = tmp_path / "framed"
    result = qfmod.run("modulate", "--scheme", "qam", "--m-ary", "16", "--samples-per-symbol",
                       "4", "--pulse", "rrc", "--input-format", "packed", "--input",
                       str(tmp_path / "payload.bin"), "--packet-bytes", "100", "--pilots", "16",
                       "--preamble", "256", "--gap", "50", "--output", str(base) + ".sigmf-data")
    assert result.returncode == 0, result.stderr
    recording = quarnelflux.read_sigmf(base)
    frame = recording.packets
    assert frame == {"packet_bytes": 100, "pilots": 16, "preamble": 256, "gap": 50}
    receiver = quarnelflux.Receiver(recording.modulator, frame["packet_bytes"],
                                    pilots=frame["pilots"], preamble=frame["preamble"])
    packets = receiver.receive(recording.samples) + receiver.finish()
    assert b"".join(p.payload for p in packets if p.crc_ok) == payload
    stream = qfmod.run("modulate", "--random", "4", "--output", str(tmp_path / "one.sigmf-data"))
    assert stream.returncode == 0, stream.stderr
    assert quarnelflux.read_sigmf(tmp_path / "one").packets is None
