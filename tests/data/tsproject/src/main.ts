import { distance } from "./geometry";
import { Circle } from "./shapes";

const origin = { x: 0, y: 0 };
const circle = new Circle(origin, 2);
if (circle.contains({ x: 1, y: 1 })) {
		console.log(distance(origin, { x: 3, y: 4 }));
}
