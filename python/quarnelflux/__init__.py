"""quarnelflux: a baseband digital modulator, numpy in and numpy out.

The package drives the quarnelflux block module through its one entry point, exactly as the
command-line tool ``qfmod`` does, so that both give the same samples for the same input.

>>> import quarnelflux
>>> qam = quarnelflux.Modulator()  # 16-QAM, Gray-coded bits, unit average power
>>> qam.modulate([0, 0, 0, 0, 1, 1, 1, 1]).round(4)
array([-0.9487+0.9487j,  0.3162-0.3162j])

See help(quarnelflux.Modulator) for the parameters.
"""

from . import _engine
from ._ber import BerPoint, ber
from ._channel import awgn, channel, channel_settings
from ._demodulator import Demodulator, SymbolMeasures
from ._modulator import Modulator
from ._module_path import default_module_path
from ._packets import Packet, PacketTransmitter, Receiver, StreamReceiver
from ._sigmf import Recording, read_sigmf, write_sigmf

Modulator.__module__ = __name__
Demodulator.__module__ = __name__
SymbolMeasures.__module__ = __name__
awgn.__module__ = __name__
channel.__module__ = __name__
channel_settings.__module__ = __name__
ber.__module__ = __name__
BerPoint.__module__ = __name__
write_sigmf.__module__ = __name__
read_sigmf.__module__ = __name__
Recording.__module__ = __name__
Packet.__module__ = __name__
PacketTransmitter.__module__ = __name__
Receiver.__module__ = __name__
StreamReceiver.__module__ = __name__

BlockError = _engine.BlockError
BlockError.__module__ = __name__
BlockError.__doc__ = """The block, or the engine driving it, refused a call.

A ValueError whose message (``str(error)``) is the block's message exactly, as
``qfmod`` prints it on the last line of its standard error. Raised by
``Modulator.modulate``, it carries ``samples``: the output of the call's frames before the
error (those a longer ``qfmod`` run writes before it stops).

>>> import quarnelflux
>>> try:
...     quarnelflux.Modulator(phase_offset=float("inf"))
... except quarnelflux.BlockError as error:
...     print(repr(str(error)))
' Phase offset parameter must be a real valued scalar.'
"""

__version__ = _engine.__version__
__all__ = [
    "BerPoint",
    "BlockError",
    "Demodulator",
    "Modulator",
    "Packet",
    "PacketTransmitter",
    "Receiver",
    "Recording",
    "StreamReceiver",
    "SymbolMeasures",
    "awgn",
    "ber",
    "channel",
    "channel_settings",
    "default_module_path",
    "read_sigmf",
    "write_sigmf",
]
