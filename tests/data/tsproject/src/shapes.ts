import { Point, distance } from "./geometry";

export class Circle {
    constructor(readonly center: Point, readonly radius: number) {}

    contains(point: Point): boolean {
        return distance(this.center, point) <= this.radius;
    }
}
