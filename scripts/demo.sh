#!/usr/bin/env bash
# Placeholder until the resident host lands.
echo "The demo needs the resident host, which is not built yet."
