// OpenCLCheck: tells the program whether OpenCL may be used on this machine. It loads the OpenCL runtime,
// takes the first platform's first device, builds a one-line kernel and exits with 0; any failure gives a
// non-zero exit code, and a runtime that crashes or hangs takes only this process down.
#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 110
#endif
#include <CL/cl.h>

#include <QLibrary>

extern "C" {
// The runtime keeps its allocations until the process ends; in a sanitizer build they must not turn a
// successful check into a failing exit code.
const char* __asan_default_options() {
    return "detect_leaks=0";
}
}

namespace {

template <typename F> bool resolve(QLibrary& library, F& fn, const char* name) {
    fn = reinterpret_cast<F>(library.resolve(name));
    return fn != nullptr;
}

} // namespace

int main() {
    QLibrary library;
    library.setFileNameAndVersion(QStringLiteral("OpenCL"), 1);
    if (!library.load()) {
        library.setFileName(QStringLiteral("OpenCL"));
        if (!library.load())
            return 2;
    }
    decltype(&::clGetPlatformIDs) getPlatformIDs = nullptr;
    decltype(&::clGetDeviceIDs) getDeviceIDs = nullptr;
    decltype(&::clCreateContext) createContext = nullptr;
    decltype(&::clCreateProgramWithSource) createProgram = nullptr;
    decltype(&::clBuildProgram) buildProgram = nullptr;
    decltype(&::clCreateKernel) createKernel = nullptr;
    decltype(&::clReleaseKernel) releaseKernel = nullptr;
    decltype(&::clReleaseProgram) releaseProgram = nullptr;
    decltype(&::clReleaseContext) releaseContext = nullptr;
    if (!resolve(library, getPlatformIDs, "clGetPlatformIDs") ||
        !resolve(library, getDeviceIDs, "clGetDeviceIDs") ||
        !resolve(library, createContext, "clCreateContext") ||
        !resolve(library, createProgram, "clCreateProgramWithSource") ||
        !resolve(library, buildProgram, "clBuildProgram") ||
        !resolve(library, createKernel, "clCreateKernel") ||
        !resolve(library, releaseKernel, "clReleaseKernel") ||
        !resolve(library, releaseProgram, "clReleaseProgram") ||
        !resolve(library, releaseContext, "clReleaseContext"))
        return 3;

    cl_platform_id platform = nullptr;
    cl_uint platforms = 0;
    if (getPlatformIDs(1, &platform, &platforms) != CL_SUCCESS || platforms == 0 || !platform)
        return 4;
    cl_device_id device = nullptr;
    cl_uint devices = 0;
    if (getDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, &devices) != CL_SUCCESS || devices == 0 ||
        !device)
        return 5;
    const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                                reinterpret_cast<cl_context_properties>(platform), 0};
    cl_int err = CL_SUCCESS;
    cl_context context = createContext(properties, 1, &device, nullptr, nullptr, &err);
    if (err != CL_SUCCESS || !context)
        return 6;
    const char* source = "__kernel void probe(__global int* v) { v[get_global_id(0)] = 1; }\n";
    cl_program program = createProgram(context, 1, &source, nullptr, &err);
    int result = 0;
    if (err != CL_SUCCESS || !program) {
        result = 7;
    } else if (buildProgram(program, 1, &device, nullptr, nullptr, nullptr) != CL_SUCCESS) {
        result = 8;
    } else {
        cl_kernel kernel = createKernel(program, "probe", &err);
        if (err != CL_SUCCESS || !kernel)
            result = 9;
        else
            releaseKernel(kernel);
    }
    if (program)
        releaseProgram(program);
    releaseContext(context);
    return result;
}
