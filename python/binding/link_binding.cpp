/*
 * Lets Python measure the bit errors of a model's link in two ways. Link's measure runs a whole
 * point on the requested threads, while run_blocks returns the counts of chosen blocks on the
 * calling thread, for a caller who spreads the blocks itself and sums them in a BlockTally until
 * it is done. Link and Tally both build a block plan from the link's block size and bits per
 * symbol, so a caller has to give both the same max_bits for block numbers to agree. Counts from
 * either way can go to interval. The block runs let go of the GIL, and results become Python
 * objects once it is held again.
 */
#include "python/binding/link_binding.h"

#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/module.h"
#include "link/link_model.h"
#include "link/point_measurement.h"
#include "python/binding/param_arrays.h"
#include "python/binding/pending_signals.h"
#include "python/binding/pulse_of.h"
#include "shaping/shaped_model.h"

namespace py = pybind11;

namespace qfpython {
namespace {

// A block's or a point's counts as Python sees them: (bits, errors, pair squares).
using Counts = std::tuple<uint64_t, uint64_t, uint64_t>;

// Serves single blocks and point totals alike. The three values share one type, so a changed order
// here would still compile and silently swap errors with bits in Python; Tally::add and interval
// rely on the same order.
Counts countsOf(const qflink::BlockCounts& c) {
  return {c.bits, c.errors, c.pairSquares};
}

// A link and the plan its points are cut by; the link's blocks run without the GIL.
class Link {
 public:
  // A shaped pulse's link runs the block at one sample a symbol, as qfmod ber --pulse does.
  Link(const std::string& modulePath, const std::vector<ParamChange>& changes,
       const qfshaping::Pulse& pulse)
      : link_(linkOf(modulePath, paramsOf(changes), pulse)) {}

  // A reference into this Link, so it must not outlive it; the bindings below use it within a
  // call.
  const qflink::LinkModel& model() const { return link_; }

  // The counts (bits, errors, pair squares) of blocks first .. first + count - 1 of the
  // point, as the plan of the rule cuts them.
  std::vector<Counts> runBlocks(double ebN0Db, uint64_t seed, uint64_t first, uint64_t count,
                                uint64_t maxBits) const {
    // The rule has no minimum of errors because the loop below asks the plan just for its block
    // limit and block sizes. Stopping on errors is left to whoever sums the counts.
    const qflink::BlockPlan plan(link_.blockSymbols(), static_cast<uint64_t>(link_.bitsPerSymbol()),
                                 qflink::StopRule{0, maxBits});
    // No Python object may be touched from here to the return; the vector becomes a Python list
    // after the GIL is back.
    const py::gil_scoped_release released;
    // Local to the call, so two Python threads in runBlocks on one Link do not share a runner.
    qflink::BlockRunner runner(link_);
    std::vector<Counts> counts;
    // Blocks past the plan's limit are left out, so the result can be shorter than count: with
    // first 8, count 4 and a limit of 10, blocks 8 and 9 run and two entries come back. From first
    // 10 on it is empty.
    for (uint64_t block = first; block < first + count && block < plan.blockLimit(); ++block) {
      counts.push_back(countsOf(runner.run(ebN0Db, seed, block, plan.symbolsIn(block))));
    }
    return counts;
  }

 private:
  // Static, as is linkOf, because both run in the constructor's initialiser list, before link_
  // exists.
  static qfengine::DialogParams paramsOf(const std::vector<ParamChange>& changes) {
    qfengine::DialogParams params;
    for (const ParamChange& change : changes) params.set(change.index, change.value.toArray());
    return params;
  }

  // Takes the parameters by value, as shapeModel is handed this copy to work on and the same
  // object then goes into the link model.
  static qflink::LinkModel linkOf(const std::string& modulePath, qfengine::DialogParams params,
                                  const qfshaping::Pulse& pulse) {
    // Comes before the return so that the model is built from the parameters as shapeModel leaves
    // them.
    const std::optional<qfshaping::Shaping> shaping = qfshaping::shapeModel(pulse, params);
    return {qfengine::Module::load(modulePath), params, shaping};
  }

  qflink::LinkModel link_;
};

// The tally with the plan it sums by, which it refers to.
class Tally {
 public:
  // Only numbers are read from the link to build the plan; the tally itself runs no blocks.
  Tally(const Link& link, uint64_t minErrors, uint64_t maxBits)
      : plan_(link.model().blockSymbols(), static_cast<uint64_t>(link.model().bitsPerSymbol()),
              qflink::StopRule{minErrors, maxBits}),
        tally_(plan_) {}

  void add(uint64_t block, uint64_t bits, uint64_t errors, uint64_t pairSquares) {
    tally_.add(block, {bits, errors, pairSquares});
  }
  bool done() const { return tally_.done(); }
  uint64_t stopBlock() const { return tally_.stopBlock(); }
  Counts total() const { return countsOf(tally_.total()); }

 private:
  // Must stay declared before tally_: members are built in declaration order, and tally_ takes the
  // plan in its constructor.
  qflink::BlockPlan plan_;
  qflink::BlockTally tally_;
};

}  // namespace

// The measure lambda captures mainThread by value, since it is called long after this function has
// returned.
void addLink(py::module_& m, unsigned long mainThread) {
  m.attr("MAX_THREADS") = qflink::MAX_THREADS;
  py::class_<Link>(m, "Link", "One model's link: blocks of bits, noise and decisions.")
      .def(py::init([](const std::string& modulePath,
                       const std::vector<std::pair<int, ColumnOrderArray>>& params,
                       const std::string& pulse, double rolloff, double bt,
                       std::optional<int> span) {
             // paramChanges and pulseOf read Python's values here, with the GIL held. The defaults
             // of rolloff and bt below come from a default Pulse, so changing them there changes
             // them in Python too.
             return std::make_unique<Link>(modulePath, paramChanges(params),
                                           pulseOf(pulse, rolloff, bt, span));
           }),
           py::arg("module_path"), py::arg("params"), py::arg("pulse") = "rect",
           py::arg("rolloff") = qfshaping::Pulse{}.rolloff, py::arg("bt") = qfshaping::Pulse{}.bt,
           py::arg("span") = std::nullopt)
      .def_property_readonly("bits_per_symbol",
                             [](const Link& link) { return link.model().bitsPerSymbol(); })
      .def("run_blocks", &Link::runBlocks, py::arg("ebn0_db"), py::arg("seed"), py::arg("first"),
           py::arg("count"), py::arg("max_bits"),
           "The (bits, errors) of each of `count` blocks from `first`, on this thread.")
      .def(
          "measure",
          [mainThread](const Link& link, double ebN0Db, uint64_t seed, uint64_t minErrors,
                       uint64_t maxBits, unsigned threads) {
            // Ctrl-C stops the point at the end of the calling thread's next block.
            PendingSignals signals(mainThread);
            // Taken before the run, so that the callback can tell this thread from the others it
            // may be called on.
            const std::thread::id caller = std::this_thread::get_id();
            // A type of its own, so that the handler catches just this stop and other exceptions
            // from the run pass on to Python.
            struct Stopped {};
            std::optional<qflink::PointCounts> measured;
            try {
              // Declared inside the try block so that unwinding takes the GIL back before the
              // handler runs and raises the Python signal.
              const py::gil_scoped_release released;
              measured = qflink::measurePoint(
                  link.model(), ebN0Db, seed, qflink::StopRule{minErrors, maxBits}, threads,
                  [&](const qflink::BlockCounts&) {
                    // The thread test comes first, so signals are asked about on the calling
                    // thread alone. The throw leaves measurePoint without a result, and the counts
                    // gathered so far are dropped.
                    if (std::this_thread::get_id() == caller && signals.raised()) throw Stopped{};
                  });
            } catch (const Stopped&) {
              signals.raise();
            }
            // Holds a value only when measurePoint returned; the stopped path has to leave through
            // signals.raise(), as measured is empty there.
            return countsOf(measured->counts);
          },
          py::arg("ebn0_db"), py::arg("seed"), py::arg("min_errors"), py::arg("max_bits"),
          py::arg("threads"), "(bits, errors, pair squares) of the point, on `threads` threads.")
      .def(
          "interval",
          [](const Link& link, const Counts& counts, double confidence) {
            const auto [bits, errors, squares] = counts;
            const qflink::Interval interval = qflink::pointInterval(
                {bits, errors, squares}, link.model().bitsPerSymbol(), confidence);
            return std::make_pair(interval.low, interval.high);
          },
          py::arg("counts"), py::arg("confidence"),
          "The interval of a point's rate from its counts, its bunched errors counted.")
      .def(
          "theory",
          [](const Link& link, double ebN0Db) {
            const qflink::TheoryValue theory = link.model().theory().at(ebN0Db);
            return std::make_pair(theory.ber, theory.bound);
          },
          py::arg("ebn0_db"), "(rate, is_bound) of the theory at the point.");

  // keep_alive ties the Link to the tally, so Python cannot collect the link first. The methods
  // keep the GIL, which puts calls from several Python threads one after another.
  py::class_<Tally>(m, "BlockTally", "Sums a point's blocks in block order up to its stop.")
      .def(py::init<const Link&, uint64_t, uint64_t>(), py::arg("link"), py::arg("min_errors"),
           py::arg("max_bits"), py::keep_alive<1, 2>())
      .def("add", &Tally::add, py::arg("block"), py::arg("bits"), py::arg("errors"),
           py::arg("pair_squares"))
      .def_property_readonly("done", &Tally::done)
      .def_property_readonly("stop_block", &Tally::stopBlock)
      .def_property_readonly("total", &Tally::total);
}

}  // namespace qfpython
