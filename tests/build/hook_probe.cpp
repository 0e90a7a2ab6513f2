// A program that carries two of the old hooks under their names, with
// arguments other than the doubles' so that only the names give them away.
long dos_end_at_rename(long nth) {
    return nth;
}

int audit_capture(int on) {
    return on;
}

int main(int argc, char**) {
    return static_cast<int>(dos_end_at_rename(argc)) + audit_capture(argc);
}
