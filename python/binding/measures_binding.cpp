/*
 * Measures received symbols for Python in one function. It checks that the input arrays are 1-D,
 * views them as spans without copying, picks the ideal symbols to compare with, and then computes
 * the measures without the GIL. The results go back as a plain tuple, whose order is the interface
 * to Python.
 */
#include "python/binding/measures_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <complex>
#include <limits>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "receiver/measures.h"

namespace py = pybind11;

namespace qfpython {
namespace {

using ComplexInput = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;

// The span borrows the array's memory, so the array must outlive it. ComplexInput makes size()
// consecutive values from data() valid: a strided slice such as x[::2] is first converted to a
// contiguous copy.
std::span<const std::complex<double>> valuesOf(const ComplexInput& values, const char* name) {
  if (values.ndim() != 1) throw py::value_error(std::string(name) + " must be 1-D");
  return {values.data(), static_cast<size_t>(values.size())};
}

// (evm_rms, evm_peak, mer_db, snr_db, gain, m2m4_snr_db): against `reference` when given,
// else against the nearest of `points`; M2M4 NaN where the points' kurtosis leaves none.
std::tuple<double, double, double, double, std::complex<double>, double> measure(
    const ComplexInput& received, const ComplexInput& points,
    const std::optional<ComplexInput>& reference) {
  const std::span<const std::complex<double>> r = valuesOf(received, "the symbols");
  const std::span<const std::complex<double>> table = valuesOf(points, "the points");
  std::vector<std::complex<double>> ideal;
  if (reference) {
    const std::span<const std::complex<double>> known = valuesOf(*reference, "reference");
    // Copied so that known and decided symbols reach measureSymbols in the same vector, whichever
    // was chosen.
    ideal.assign(known.begin(), known.end());
  }
  qfreceiver::SymbolMeasures m;
  double moments = std::numeric_limits<double>::quiet_NaN();
  {
    // The spans still read NumPy's memory from here on, so the caller must not write to these
    // arrays from another thread during the call.
    py::gil_scoped_release released;
    // A wrong decision is compared with the wrong but nearer point, so at low SNR these measures
    // look better than they would against known symbols.
    if (!reference) ideal = qfreceiver::nearestPoints(r, table);
    // The RMS comes from the points even when a reference is given, so the scale does not depend
    // on which symbols were sent.
    m = qfreceiver::measureSymbols(r, ideal, qfreceiver::constellationRms(table));
    const double kurtosis = qfreceiver::constellationKurtosis(table);
    // Complex Gaussian noise has a kurtosis of 2, and M2M4 tells signal from noise by the
    // difference. Points of equal magnitude have 1 and get an estimate; at 2 or above the NaN
    // stays.
    if (kurtosis < 2.0) moments = qfreceiver::m2m4(r, kurtosis).snrDb;
  }
  return {m.evmRms, m.evmPeak, m.merDb, m.snrDb, m.gain, moments};
}

}  // namespace

void addMeasures(py::module_& m) {
  m.def("measure_symbols", &measure, py::arg("received"), py::arg("points"),
        py::arg("reference") = std::nullopt,
        "(evm_rms, evm_peak, mer_db, snr_db, gain, m2m4_snr_db) of the received symbols.");
}

}  // namespace qfpython
