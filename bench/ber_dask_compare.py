#!/usr/bin/env python3
"""The Dask path of quarnelflux.ber against its threads path on the same machine: one sweep
(16-QAM, N = 1, 1e4 errors a point) on W threads in this process, then on a LocalCluster of W
single-threaded worker processes, with the counts checked equal and the times compared.

  bench/ber_dask_compare.py [--workers W] [--build DIR]     (default: 8 workers, build-bench)
"""

import argparse
import os
import sys
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--workers", type=int, default=8)
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--min-errors", type=int, default=10000)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import distributed
    import quarnelflux

    model = quarnelflux.Modulator("qam", 16)
    points = [4, 6, 8, 9, 10, 11, 12]
    settings = dict(min_errors=args.min_errors, max_bits=10**10)

    start = time.perf_counter()
    threaded = quarnelflux.ber(points, model, threads=args.workers, **settings)
    threads_time = time.perf_counter() - start

    with distributed.LocalCluster(
        n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=None
    ) as cluster, distributed.Client(cluster) as client:
        quarnelflux.ber(points[:1], model, client=client, min_errors=100)  # workers warmed up
        start = time.perf_counter()
        spread = quarnelflux.ber(points, model, client=client, **settings)
        dask_time = time.perf_counter() - start

    same = [(p.bits, p.errors) for p in threaded] == [(p.bits, p.errors) for p in spread]
    bits = sum(p.bits for p in threaded)
    print(f"sweep of {len(points)} points, {bits / 1e6:.0f} M bits, {args.workers} workers")
    print(f"threads {threads_time:.2f} s, Dask {dask_time:.2f} s, "
          f"Dask / threads {dask_time / threads_time:.2f} (target <= 1.20), counts equal: {same}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
