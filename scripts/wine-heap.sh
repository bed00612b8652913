# glibc heap settings for the Wine processes the project starts: sourced by
# scripts/wine-run; tests/gui/tarvex_gui.py reads the same line for every GUI
# session (the GUI tests, scripts/run-sample.sh's screenshot run and the
# render benchmarks).
# Under Wine the software renderer frees its scene memory every frame; with
# glibc's defaults, whether that memory goes back to the kernel and is faulted
# in again on the next frame depends on how the heap happens to lie, so one
# start draws much slower than the next (some 9,000 page faults a frame on the
# slow starts, a handful on the fast ones). A trim threshold well above a
# frame's memory (35-40 MB) keeps it in the heap; the mmap threshold is fixed
# at 32 MiB because setting the trim threshold alone would pin it at 128 KiB
# and map every larger block afresh.
# A GLIBC_TUNABLES of the person's own (even an empty one) is left alone.
wine_heap_tunables=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=33554432
export GLIBC_TUNABLES=${GLIBC_TUNABLES-$wine_heap_tunables}
