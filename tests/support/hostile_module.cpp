// A block module that breaks the contract the way a hostile or broken one might; what the
// engine and qfmod must survive. Called through the console (qfmod call CODE), the first
// argument picks the fault: 1 throws an int, 2 raises a message with controls in it, 3 raises
// a null message, 4 raises a message of 100 000 bytes. Asked for its sizes with an engine
// record (qfmod compile), it stores a message with controls in the record.
#include <string>

#include "quarnelflux/block_record.h"
#include "quarnelflux/call_arguments.h"
#include "quarnelflux/engine_services.h"
#include "quarnelflux/entry.h"

namespace {

double firstValue(const zyArray* array) {
  const double* data = array != nullptr ? zyGetPr(array) : nullptr;
  return data != nullptr && zyGetNumberOfElements(array) > 0 ? data[0] : 0.0;
}

}  // namespace

void vekFunction(int nlhs, zyArray*[], int nrhs, const zyArray* prhs[]) {
  if (nrhs > RECORD_ARGUMENT && nlhs == 1 && zyGetNumberOfElements(prhs[RECORD_ARGUMENT]) == 2) {
    BlockRecord* record = vekLookupRecord(firstValue(prhs[RECORD_ARGUMENT]));
    if (record != nullptr) {
      record->errorStatus = "Bad\r\n\x1b[2Jrecord";
      return;
    }
  }
  const double code = nrhs > 0 ? firstValue(prhs[0]) : 0.0;
  if (code == 1) throw 42;
  if (code == 2) vekErrMsgTxt("two\nlines and \x1b[31mred\x1b[0m");
  if (code == 3) vekErrMsgTxt(nullptr);
  if (code == 4) vekErrMsgTxt(std::string(100000, 'x').c_str());
}
