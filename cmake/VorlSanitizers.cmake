# Sanitizer builds, each configured in a build folder of its own with clang:
#
#   -DVORL_FUZZ=ON   libFuzzer targets for the host state and user preset files (tests/fuzz),
#                    with the address and undefined-behaviour sanitizers; scripts/fuzz.sh.
#   -DVORL_TSAN=ON   the threading stress tests under ThreadSanitizer (tests/stress): the
#                    processor's, and the VST3 module's in the SDK host; scripts/tsan.sh.
#
# The core library (the product's code and the JUCE modules compiled into it) gets the same
# instrumentation as the executables that link it. Configure with tests and benchmarks off:
#   CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#       -DVORL_FUZZ=ON -DVORL_BUILD_TESTS=OFF -DVORL_BUILD_BENCH=OFF

if(VORL_FUZZ AND VORL_TSAN)
    message(FATAL_ERROR "VORL_FUZZ and VORL_TSAN need build folders of their own")
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The sanitizer builds need clang (CC=clang-14 CXX=clang++-14)")
endif()

set(VORL_SANITIZER_COMMON_FLAGS -g -fno-omit-frame-pointer)

if(VORL_FUZZ)
    set(VORL_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    target_compile_options(vorl_core PRIVATE ${VORL_SANITIZER_COMMON_FLAGS} ${VORL_FUZZ_SANITIZERS}
                                             -fsanitize=fuzzer-no-link)
    target_link_options(vorl_core INTERFACE -fsanitize=address,undefined)
    # JUCE's modules keep the sanitizers and the edge counters that guide the fuzzer, but not
    # the comparison tracing: in JUCE's string handling it took about 40 % of the fuzzing time.
    # Our own readers, where the inputs' values are judged, keep it.
    foreach(module IN LISTS VORL_JUCE_MODULES)
        file(GLOB module_sources ${JUCE_MODULES_DIR}/${module}/${module}*.cpp)
        set_source_files_properties(${module_sources} PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
    endforeach()
    add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fuzz ${CMAKE_BINARY_DIR}/fuzz)
endif()

if(VORL_TSAN)
    set(VORL_TSAN_FLAGS -fsanitize=thread)
    target_compile_options(vorl_core PRIVATE ${VORL_SANITIZER_COMMON_FLAGS} ${VORL_TSAN_FLAGS})
    target_link_options(vorl_core INTERFACE ${VORL_TSAN_FLAGS})
    # The VST3 module and the SDK host that loads it in the host stress test.
    target_compile_options(vorl_vst3 PRIVATE ${VORL_SANITIZER_COMMON_FLAGS} ${VORL_TSAN_FLAGS})
    add_subdirectory(${CMAKE_SOURCE_DIR}/tests/stress ${CMAKE_BINARY_DIR}/stress)
endif()
