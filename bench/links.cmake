# Libraries each benchmark program links, one line per program.
target_link_libraries(bench_crc PRIVATE kvt_model ZLIB::ZLIB)
target_link_libraries(bench_text_layout PRIVATE kvt_model)
target_link_libraries(bench_gdi_text PRIVATE platform_gdi)
target_link_libraries(bench_card_params PRIVATE card_params)
target_link_libraries(bench_card_link PRIVATE cardcontrol_core testsupport)
target_link_libraries(bench_sign_transfer PRIVATE kvt_comm testsupport_sign)
target_link_libraries(bench_sign_link PRIVATE kvt_comm testsupport_sign testsupport)
target_link_libraries(bench_page_compiler PRIVATE kvt_model ZLIB::ZLIB)
