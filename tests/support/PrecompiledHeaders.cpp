// The translation unit of kv_gtest_headers and kv_qtest_headers: these libraries only compile the
// precompiled headers that the test programs reuse (tests/CMakeLists.txt lists them).
