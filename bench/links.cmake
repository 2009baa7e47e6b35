# Libraries each benchmark program links, one line per program.
target_link_libraries(bench_crc PRIVATE kvt_model ZLIB::ZLIB)
target_link_libraries(bench_text_layout PRIVATE kvt_model)
