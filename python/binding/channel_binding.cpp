/*
 * Exposes the channel to Python as two functions that take the settings as JSON text. Both read
 * that text through one parser, so they accept the same settings and fail alike. One runs samples
 * through a channel built for that call alone, so no state carries over to the next; the other
 * returns the settings as JSON.
 */
#include "python/binding/channel_binding.h"

#include <pybind11/numpy.h>

#include <complex>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "channel/channel.h"
#include "channel/channel_settings.h"

namespace py = pybind11;

namespace qfpython {
namespace {

using ComplexInput = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;

qfchannel::ChannelSettings settingsOf(const std::string& text) {
  // Malformed text and JSON library errors from reading the fields both become ValueError; other
  // exceptions pass through.
  try {
    return qfchannel::channelSettingsFromJson(nlohmann::json::parse(text));
  } catch (const nlohmann::json::exception& error) {
    throw py::value_error(std::string("channel settings: ") + error.what());
  }
}

py::array_t<std::complex<double>> channel(const ComplexInput& input, const std::string& json) {
  if (input.ndim() != 1) throw py::value_error("the samples must be 1-D");
  const qfchannel::ChannelSettings settings = settingsOf(json);
  qfchannel::Channel through(settings);
  // The array type has already converted the input to contiguous complex128, so a plain span
  // covers it.
  const std::span<const std::complex<double>> samples(input.data(),
                                                      static_cast<size_t>(input.size()));
  std::vector<std::complex<double>> out;
  {
    // Only C++ memory is touched without the GIL; the NumPy result is allocated after this scope
    // takes it back.
    py::gil_scoped_release released;
    through.process(samples, out);
    through.finish(out);
  }
  py::array_t<std::complex<double>> result(static_cast<py::ssize_t>(out.size()));
  std::copy(out.begin(), out.end(), result.mutable_data());
  return result;
}

// The settings as the library reads and writes them back, checked: what a recording states.
std::string channelSettingsJson(const std::string& json) {
  return qfchannel::channelJson(settingsOf(json)).dump();
}

}  // namespace

void addChannel(py::module_& m) {
  m.def("channel", &channel, py::arg("samples"), py::arg("settings"),
        "The samples through the channel the JSON settings describe (cycles a sample).");
  m.def("channel_settings_json", &channelSettingsJson, py::arg("settings"),
        "The settings checked and written as a recording states them.");
}

}  // namespace qfpython
